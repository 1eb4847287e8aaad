// SPDX-License-Identifier: MIT
#include "cid_message.h"

#include <vector>

namespace cidbox::audio {

namespace {

// Turns the bytes of an FSK message or the symbols of a DTMF burst into a ParsedMessage, either
// accepted or carrying the reason it was refused. For FSK, parseFskMessage checks length and
// checksum first and only then hands the body to parseSdmf or parseMdmf, chosen by the type byte;
// DTMF strings take a separate path. Both paths leave through reject at the first broken rule, and
// no state is kept between calls.
constexpr uint8_t kSdmfCallerId = 0x04;
constexpr uint8_t kMdmfCallSetup = 0x80;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks nothing itself: the caller must make sure that at + 1 lies inside s and that both
// characters are digits.
int twoDigits(std::string_view s, std::size_t at)
{
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// MMDDhhmm with every field in range.
bool validDateTime(std::string_view s)
{
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (!isDigit(c))
            return false;
    // The size and digit checks above must come first because of twoDigits. "12312359" splits into
    // month 12, day 31, hour 23 and minute 59, each at its upper limit, and passes.
    const int month = twoDigits(s, 0), day = twoDigits(s, 2), hour = twoDigits(s, 4),
              minute = twoDigits(s, 6);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59;
}

// Digits, with a leading + and the keypad's * and # allowed.
bool validNumber(std::string_view s)
{
    if (s.empty() || s.size() > kMaxNumberDigits)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (!(isDigit(c) || c == '*' || c == '#' || (c == '+' && i == 0)))
            return false;
    }
    return true;
}

// Printable ASCII (the 7-bit alphabet the standards name): a name byte
// with its top bit set is a bit error, not a letter.
bool validName(std::string_view s)
{
    if (s.empty() || s.size() > kMaxNameChars)
        return false;
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

// The reason a number is absent: P = withheld, anything else (O, C, S, ...)
// means it is not available.
std::string absenceMark(std::string_view v)
{
    return v == "P" ? "P" : "O";
}

bool validAbsence(std::string_view v)
{
    return v.size() == 1 && v[0] >= 'A' && v[0] <= 'Z';
}

// Starts from a fresh message, so fields parsed before the failure never reach the caller.
ParsedMessage reject(std::string why)
{
    ParsedMessage m;
    m.reason = std::move(why);
    return m;
}

ParsedMessage parseSdmf(std::string_view body)
{
    // Eight characters of date and time and at least one of number. With fewer than eight,
    // substr(8) would throw.
    if (body.size() < 9)
        return reject("message too short");
    const std::string_view date = body.substr(0, 8), number = body.substr(8);
    if (!validDateTime(date))
        return reject("bad date and time");
    ParsedMessage m;
    // P (private) and O (out of area) stand alone; anything else is a number.
    if (number != "P" && number != "O" && !validNumber(number))
        return reject("bad number");
    m.number = number;
    m.dateTime = date;
    m.accepted = true;
    return m;
}

ParsedMessage parseMdmf(std::string_view body)
{
    ParsedMessage m;
    // One flag for each value a type byte can take, so a repeat is refused even for the opaque
    // types.
    bool seen[256] = {};
    std::string absent, nameAbsent;
    std::size_t at = 0;
    while (at < body.size()) {
        // The length check below keeps at from passing body.size(), so this subtraction cannot
        // wrap around.
        if (body.size() - at < 2)
            return reject("parameter cut short");
        const auto type = static_cast<uint8_t>(body[at]);
        const auto len = static_cast<uint8_t>(body[at + 1]);
        at += 2;
        if (len == 0 || len > body.size() - at)
            return reject("parameter length disagrees with the message");
        const std::string_view v = body.substr(at, len);
        at += len;
        if (seen[type])
            return reject("parameter repeated");
        seen[type] = true;
        switch (type) {
        case 0x01:
            if (!validDateTime(v))
                return reject("bad date and time");
            m.dateTime = v;
            break;
        case 0x02:
            if (!validNumber(v))
                return reject("bad number");
            m.number = v;
            break;
        case 0x04:
            if (!validAbsence(v))
                return reject("bad reason for absent number");
            // Only noted here, since the number itself may still follow in a later parameter.
            absent = v;
            break;
        case 0x07:
            if (!validName(v))
                return reject("bad name");
            m.name = v;
            break;
        case 0x08:
            if (!validAbsence(v))
                return reject("bad reason for absent name");
            nameAbsent = v;
            break;
        // These values are not stored, but a malformed one still refuses the whole message.
        case 0x03: // called number
        case 0x12: // first called number
        case 0x1A: // redirecting number
            if (!validNumber(v))
                return reject("bad number parameter");
            break;
        default: // call type, user type and the like: opaque
            break;
        }
    }
    // Decided after the loop so that the order of the parameters does not matter. A number that
    // was sent wins over a reason for its absence; with neither, the message is refused.
    if (m.number.empty() && !absent.empty())
        m.number = absenceMark(absent);
    if (m.number.empty())
        return reject("no number");
    m.accepted = true;
    return m;
}

} // namespace

// Accepts more types than parseFskMessage decodes, so true does not promise that a number can be
// read.
bool isKnownMessageType(uint8_t type)
{
    switch (type) {
    case 0x04: // single-data caller ID
    case 0x06: // single-data message waiting
    case 0x80: // call set-up
    case 0x82: // message waiting
    case 0x86: // advice of charge
    case 0x89: // short message
        return true;
    default:
        return false;
    }
}

ParsedMessage parseFskMessage(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 3)
        return reject("message cut short");
    const std::size_t len = bytes[1];
    // The length byte counts the body alone; type, length and checksum add three. A length byte of
    // 11 therefore needs exactly 14 bytes.
    if (bytes.size() < len + 3)
        return reject("message cut short");
    if (bytes.size() > len + 3)
        return reject("length byte disagrees with the message");
    // The sum includes the checksum byte, which brings the total to a multiple of 256: 04 01 50
    // add up to 0x55, so the checksum must be 0xAB.
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    if ((sum & 0xFF) != 0)
        return reject("bad checksum");
    const std::string_view body(reinterpret_cast<const char*>(bytes.data()) + 2, len);
    switch (bytes[0]) {
    case kSdmfCallerId:
        return parseSdmf(body);
    case kMdmfCallSetup:
        return parseMdmf(body);
    // Reached only with a good checksum, so the type named in the reason is the one sent, such as
    // 0x82.
    default: {
        static const char* hex = "0123456789abcdef";
        std::string why = "not a caller-ID message (type 0x";
        why += hex[bytes[0] >> 4];
        why += hex[bytes[0] & 15];
        return reject(why + ")");
    }
    }
}

ParsedMessage parseDtmfMessage(std::string_view s)
{
    if (s.empty())
        return reject("no digits");
    const char last = s.back();
    if (last != 'C' && last != '#')
        return reject("no end code");
    // The special information codes.
    if (s == "D1#" || s == "B10C")
        return ParsedMessage{true, "", "P", "", ""};
    if (s == "D2#" || s == "D3#" || s == "B00C")
        return ParsedMessage{true, "", "O", "", ""};
    // The codes above have to be matched before this point: D1# would fail below for not ending in
    // C, and B10C for having no start code.
    std::string_view digits = s.substr(0, s.size() - 1);
    const char first = s.front();
    // After A either end code will do, after D only C. Without a start code the string must end in
    // # and hold three digits or more: "123#" gives 123, while "12#" is refused.
    if (first == 'A' || first == 'D') {
        if (first == 'D' && last != 'C')
            return reject("unknown DTMF form");
        digits.remove_prefix(1);
        if (digits.empty())
            return reject("no digits");
    } else if (last != '#') {
        return reject("no start code");
    } else if (digits.size() < 3) {
        return reject("too few digits");
    }
    if (digits.size() > kMaxNumberDigits)
        return reject("number too long");
    // Stricter than validNumber: a *, # or + among the digits refuses the string.
    for (char c : digits)
        if (!isDigit(c))
            return reject("unknown DTMF form");
    ParsedMessage m;
    m.accepted = true;
    m.number = digits;
    return m;
}

} // namespace cidbox::audio
