// What a voice modem prints, understood one line at a time. Pure functions:
// no I/O, no clock, no global state, so that they can be tested and fuzzed
// on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::modem {

// Longest number a caller's buffer holds (15 characters and a zero byte).
inline constexpr std::size_t kMaxNumberChars = 15;

// The text delivered instead of a number the network withholds.
inline constexpr std::string_view kPrivateMark = "P";      // caller asked for privacy
inline constexpr std::string_view kUnavailableMark = "O";  // out of area / unavailable

enum class LineKind {
    Other,      // anything else: noise, CONNECT, banners, unknown tags
    Ok,         // "OK" result code
    Error,      // "ERROR" result code
    Ring,       // "RING", with or without a distinctive-ring suffix
    Echo,       // an echoed command line ("AT...")
    Number,     // a caller's number (value holds it, normalised)
    Name,       // a caller's name (value holds it)
    Date,       // value holds it
    Time,       // value holds it
    Message,    // MESG = ... (opaque data items)
    Malformed,  // a caller-ID field or packet that cannot be trusted (value: why)
};

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string value;
};

// Understands one line (without its CR/LF): result codes, RING, echoes, the
// formatted tags (NMBR, DDN_NMBR, NBR, "CALLER NUMBER:", NAME, DATE, TIME,
// MESG, with or without spaces around "=") and the unformatted form (the
// whole SDMF/MDMF packet as hex digits).
ParsedLine parseModemLine(std::string_view line);

// A number as the caller's buffer gets it: separators (space - . ( )) left
// out, digits and + * # kept, the first 15 characters; the private and
// unavailable marks and words ("P", "PRIVATE", "Restricted", "O",
// "Unavailable", "Out of area", ...) become "P" or "O". Empty when the text
// cannot be a number.
std::optional<std::string> normaliseNumber(std::string_view text);

// Hex digits (spaces between bytes allowed) to bytes; empty when the text is
// not an even run of hex digits.
std::optional<std::vector<uint8_t>> parseHexBytes(std::string_view text);

// One decoded caller-ID message (single- or multiple-data-message format).
struct CidPacket {
    bool hasNumber = false;     // number holds a number or a P/O mark
    std::string number;         // normalised, at most 15 characters
    std::string name;           // as sent (may be empty)
    std::string dateTime;       // MMDDHHMM, when sent
};

enum class PacketStatus {
    Ok,
    NotCallerId,   // a well-formed message of another type (e.g. message waiting)
    BadChecksum,
    BadLength,     // lengths do not add up
    BadField,      // a field that cannot be what its type says
};

struct PacketResult {
    PacketStatus status = PacketStatus::BadLength;
    CidPacket packet;
};

// Decodes a whole packet: message type, length, fields, checksum (the sum
// of every byte, the checksum included, is 0 modulo 256).
PacketResult decodeCidPacket(std::span<const uint8_t> bytes);

const char* packetStatusText(PacketStatus status);

}  // namespace cidbox::modem
