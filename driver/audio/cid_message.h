// SPDX-License-Identifier: MIT
// The caller-ID message rules, apart from the signal: the FSK message bytes
// (single-data type 04, multiple-data type 80 with the ETSI parameters) and
// the DTMF digit strings (A...C, A...#, D...C, D1#/D2#/D3#, digits ending in
// #). Pure functions, fuzzed on their own. A message passes only when every
// rule holds: a demodulator that guessed bits relies on these rules never to
// let a wrong number through.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cidbox::audio {

struct ParsedMessage {
    bool accepted = false;
    std::string reason; // empty when accepted
    std::string number; // digits, or "P" / "O"
    std::string name;
    std::string dateTime; // MMDDhhmm or empty
};

// Longest number and name a message may carry.
inline constexpr std::size_t kMaxNumberDigits = 20;
inline constexpr std::size_t kMaxNameChars = 50;

// Is this the first byte of a message we decode or recognise?
bool isKnownMessageType(uint8_t type);

// The whole message: type, length, body, checksum. Extra bytes after the
// checksum are an error (the length byte disagrees with the burst).
ParsedMessage parseFskMessage(std::span<const uint8_t> bytes);

// A DTMF symbol string (0-9 * # A-D) heard as one burst.
ParsedMessage parseDtmfMessage(std::string_view symbols);

} // namespace cidbox::audio
