// SPDX-License-Identifier: MIT
// What a voice modem prints, understood one line at a time. Pure functions:
// no I/O, no clock, no global state, so that they can be tested and fuzzed
// on their own.
#pragma once

#include "cidbox.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::modem {

// Longest number a caller's buffer holds (15 characters and a zero byte).
inline constexpr std::size_t kMaxNumberChars = CIDBOX_NUMBER_MAX;

// The text delivered instead of a number the network withholds.
inline constexpr std::string_view kPrivateMark = "P";     // caller asked for privacy
inline constexpr std::string_view kUnavailableMark = "O"; // out of area / unavailable

enum class LineKind {
    Other,     // anything else: noise, CONNECT, banners, unknown tags
    Ok,        // "OK" result code
    Error,     // "ERROR" result code
    Ring,      // "RING", with or without a distinctive-ring suffix; value holds a
               // number printed on the RING line itself (ISDN adaptors), else ""
    Echo,      // an echoed command line ("AT...")
    Number,    // a caller's number (value holds it, normalised)
    Name,      // a caller's name (value holds it)
    Date,      // value holds it
    Time,      // value holds it
    Message,   // MESG = ... with no number in it
    Digits,    // a line of 3 to 15 digits only: the number when it follows a RING
    HexPart,   // the first part of a hex packet wrapped over lines (value: the hex)
    Malformed, // a caller-ID field that cannot be what its tag says (value: why)
    BadPacket, // a hex packet failing its own checks (value: why)
};

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string value;
    // A number the modem repeats after every RING of one call (+CLIP, FM:,
    // RING with a number, bare digits): a repeat is not a new call.
    bool perRing = false;
};

// Understands one line (without its CR/LF): result codes, verbose or numeric
// (0 OK, 2 RING, 4 ERROR); RING, also with a number on it (RING 090909,
// RING;707070[;called], RING: 3 DN9 8888); echoes; the formatted tags (NMBR,
// DDN_NMBR, DDN, NBR, "CALLER NUMBER:", "CALLER'S NUMBER:", CallerID:,
// "REASON FOR NO CALLER NUMBER:", NAME, DATE, TIME, MESG, with or without
// spaces around "="); MESG parameter bytes; the ISDN and GSM forms (FM:,
// +CLIP:); bare digits; and the unformatted form (the whole SDMF/MDMF packet
// as hex digits). Control bytes before the text are noise and left out.
ParsedLine parseModemLine(std::string_view line);

// True when TEXT begins the way a line of its own does (RING, a caller-ID
// tag and its "=" or ":"): text that follows an unterminated line and
// begins so shows that line was complete.
bool beginsNewLine(std::string_view text);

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
    bool hasNumber = false; // number holds a number or a P/O mark
    std::string number;     // normalised, at most 15 characters
    std::string name;       // as sent (may be empty)
    std::string dateTime;   // MMDDHHMM, when sent
};

enum class PacketStatus {
    Ok,
    NotCallerId, // a well-formed message of another type (e.g. message waiting)
    BadChecksum,
    BadLength, // lengths do not add up
    BadField,  // a field that cannot be what its type says
};

struct PacketResult {
    PacketStatus status = PacketStatus::BadLength;
    CidPacket packet;
};

// Decodes a whole packet: message type, length, fields, checksum (the sum
// of every byte, the checksum included, is 0 modulo 256).
PacketResult decodeCidPacket(std::span<const uint8_t> bytes);

const char* packetStatusText(PacketStatus status);

} // namespace cidbox::modem
