// SPDX-License-Identifier: MIT
// Caller-ID messages as bytes, built from their fields: the single-data
// message (type 04), the multiple-data message (type 80 and the other ETSI
// types) and the DTMF digit strings. The checksum is computed here, so a
// test states the fields and gets a message a real exchange could send;
// the corruptions make the broken ones.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cidbox::testsignal {

// Parameter types of the multiple-data message.
namespace param {
inline constexpr uint8_t kDateTime = 0x01;
inline constexpr uint8_t kNumber = 0x02;
inline constexpr uint8_t kCalledNumber = 0x03;
inline constexpr uint8_t kNumberAbsent = 0x04;
inline constexpr uint8_t kName = 0x07;
inline constexpr uint8_t kNameAbsent = 0x08;
inline constexpr uint8_t kCallType = 0x11;
inline constexpr uint8_t kFirstCalledNumber = 0x12;
inline constexpr uint8_t kForwardedCallType = 0x15;
inline constexpr uint8_t kCallingUserType = 0x16;
inline constexpr uint8_t kRedirectingNumber = 0x1A;
} // namespace param

// Message types.
inline constexpr uint8_t kSdmfCallerId = 0x04;
inline constexpr uint8_t kSdmfMessageWaiting = 0x06;
inline constexpr uint8_t kMdmfCallSetup = 0x80;
inline constexpr uint8_t kMdmfMessageWaiting = 0x82;

struct Parameter {
    uint8_t type;
    std::string value; // raw bytes
};

// What the exchange knows about a call.
struct CallFields {
    std::string number;    // digits; empty when absent
    char numberAbsent = 0; // 'P' (withheld) or 'O' (unavailable) instead of a number
    std::string name;      // empty when absent
    char nameAbsent = 0;   // 'P' or 'O'
    std::string dateTime;  // "MMDDhhmm", empty when not sent
};

// The byte that makes the sum of all bytes zero (mod 256).
uint8_t checksum(std::span<const uint8_t> bytes);

// type, length, body, checksum.
std::vector<uint8_t> frame(uint8_t type, std::span<const uint8_t> body);

// Single-data message: date and time, then the number or 'P'/'O'.
std::vector<uint8_t> sdmf(const CallFields&);

// Multiple-data message of the given type from its parameters, in order.
std::vector<uint8_t> mdmf(const std::vector<Parameter>&, uint8_t type = kMdmfCallSetup);

// The parameters of a call-setup message: date and time, number (or reason
// for its absence), name (or reason), then any extra ETSI parameters.
std::vector<Parameter> callParameters(const CallFields&, const std::vector<Parameter>& extra = {});

// How a message is spoiled on its way.
enum class Corruption {
    None,
    BadChecksum, // the checksum byte changed
    Truncated,   // the last bytes are not sent
    WrongLength, // the length byte says one more than the body holds
    NoMessage,   // nothing after the seizure and mark
};
std::vector<uint8_t> corrupt(std::vector<uint8_t> message, Corruption);

// DTMF caller-ID forms, as the exchanges of various countries send them.
enum class DtmfForm {
    AC,      // A<number>C
    AHash,   // A<number>#
    DC,      // D<number>C
    HashEnd, // <number>#
};
// The digit string for a number; a withheld/unavailable call is sent as the
// special codes D1# (withheld) and D3# (unavailable) whatever the form.
std::string dtmfDigits(const CallFields&, DtmfForm);

} // namespace cidbox::testsignal
