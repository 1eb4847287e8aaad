#include "cid_parse.h"

#include <algorithm>
#include <array>

namespace cidbox::modem {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(s[i]) != prefix[i]) return false;
    return true;
}

// Upper-case letters only: "Out of area" and "OUT-OF-AREA" both give OUTOFAREA.
std::string lettersUpper(std::string_view s)
{
    std::string out;
    for (char c : s) {
        const char u = upper(c);
        if (u >= 'A' && u <= 'Z') out.push_back(u);
    }
    return out;
}

// Key of a tag line, upper case, runs of blanks as one space.
std::string normaliseKey(std::string_view s)
{
    std::string out;
    for (char c : trim(s)) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(upper(c));
        }
    }
    return out;
}

enum class Tag { None, Number, Name, Date, Time, Message };

Tag tagFor(const std::string& key)
{
    static constexpr std::array<std::string_view, 7> numberKeys = {
        "NMBR", "DDN_NMBR", "DDN NMBR", "NBR", "NUMBER", "CALLER NUMBER", "CALLER NMBR"};
    if (std::find(numberKeys.begin(), numberKeys.end(), key) != numberKeys.end())
        return Tag::Number;
    if (key == "NAME" || key == "CALLER NAME") return Tag::Name;
    if (key == "DATE") return Tag::Date;
    if (key == "TIME") return Tag::Time;
    if (key == "MESG") return Tag::Message;
    return Tag::None;
}

bool isDateTimeText(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '-' || c == '.' || c == ' ';
    });
}

bool allDigits(std::span<const uint8_t> b)
{
    return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c >= '0' && c <= '9'; });
}

std::string_view asText(std::span<const uint8_t> b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Message types of the caller-ID packets (first byte).
constexpr uint8_t kSdmfCallerId = 0x04;
constexpr uint8_t kMdmfCallSetup = 0x80;
constexpr uint8_t kSdmfMessageWaiting = 0x06;
constexpr uint8_t kMdmfMessageWaiting = 0x82;

// Parameter types inside a multiple-data-message packet.
constexpr uint8_t kParamDateTime = 0x01;
constexpr uint8_t kParamNumber = 0x02;
constexpr uint8_t kParamNumberAbsent = 0x04;
constexpr uint8_t kParamName = 0x07;

std::string markFor(uint8_t reason)
{
    return std::string(reason == 'P' ? kPrivateMark : kUnavailableMark);
}

}  // namespace

std::optional<std::string> normaliseNumber(std::string_view text)
{
    text = trim(text);
    const std::string word = lettersUpper(text);
    static constexpr std::array<std::string_view, 8> privateWords = {
        "P", "PRIVATE", "PRIVATENUMBER", "RESTRICTED", "ANONYMOUS", "WITHHELD", "BLOCKED",
        "PRIVATECALLER"};
    static constexpr std::array<std::string_view, 8> unavailableWords = {
        "O", "UNAVAILABLE", "OUTOFAREA", "UNKNOWN", "NOTAVAILABLE", "UNKNOWNCALLER",
        "OUTOFAREACALL", "NOTAVAILABLENUMBER"};
    const bool onlyLetters = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const char u = upper(c);
        return (u >= 'A' && u <= 'Z') || c == ' ' || c == '-' || c == '_';
    });
    if (onlyLetters) {
        if (std::find(privateWords.begin(), privateWords.end(), word) != privateWords.end())
            return std::string(kPrivateMark);
        if (std::find(unavailableWords.begin(), unavailableWords.end(), word) !=
            unavailableWords.end())
            return std::string(kUnavailableMark);
        return std::nullopt;
    }
    std::string out;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#') {
            if (out.size() < kMaxNumberChars) out.push_back(c);
        } else if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')') {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> parseHexBytes(std::string_view text)
{
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (c == ' ') {
            if (high >= 0) return std::nullopt;  // a space inside a byte
            continue;
        }
        const int v = hexValue(c);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0 || out.empty()) return std::nullopt;
    return out;
}

PacketResult decodeCidPacket(std::span<const uint8_t> bytes)
{
    PacketResult r;
    if (bytes.size() < 3 || bytes.size() != static_cast<std::size_t>(bytes[1]) + 3) {
        r.status = PacketStatus::BadLength;
        return r;
    }
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    if ((sum & 0xffu) != 0) {
        r.status = PacketStatus::BadChecksum;
        return r;
    }
    const uint8_t type = bytes[0];
    const auto body = bytes.subspan(2, bytes[1]);
    CidPacket& p = r.packet;

    if (type == kSdmfCallerId) {
        // Eight digits MMDDHHMM, then the number or a single P/O mark.
        if (body.size() < 9 || !allDigits(body.first(8))) {
            r.status = PacketStatus::BadField;
            return r;
        }
        p.dateTime = std::string(asText(body.first(8)));
        const auto num = body.subspan(8);
        if (num.size() == 1 && (num[0] == 'P' || num[0] == 'O')) {
            p.number = markFor(num[0]);
        } else {
            if (!allDigits(num)) {
                r.status = PacketStatus::BadField;
                return r;
            }
            p.number = std::string(asText(num.first(std::min(num.size(), kMaxNumberChars))));
        }
        p.hasNumber = true;
        r.status = PacketStatus::Ok;
        return r;
    }
    if (type != kMdmfCallSetup) {
        r.status = PacketStatus::NotCallerId;
        return r;
    }

    std::optional<std::string> number, mark;
    std::size_t i = 0;
    while (i < body.size()) {
        if (body.size() - i < 2) {
            r.status = PacketStatus::BadLength;
            return r;
        }
        const uint8_t ptype = body[i];
        const std::size_t plen = body[i + 1];
        if (body.size() - i - 2 < plen) {
            r.status = PacketStatus::BadLength;
            return r;
        }
        const auto data = body.subspan(i + 2, plen);
        i += 2 + plen;
        switch (ptype) {
        case kParamDateTime:
            if (plen != 8 || !allDigits(data)) {
                r.status = PacketStatus::BadField;
                return r;
            }
            p.dateTime = std::string(asText(data));
            break;
        case kParamNumber: {
            if (plen == 0) {
                r.status = PacketStatus::BadField;
                return r;
            }
            // Digits with the dialling marks a network may pass on.
            const bool ok = std::all_of(data.begin(), data.end(), [](uint8_t c) {
                return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+' || c == ' ' ||
                       c == '-';
            });
            auto n = ok ? normaliseNumber(asText(data)) : std::nullopt;
            if (!n) {
                r.status = PacketStatus::BadField;
                return r;
            }
            if (!number) number = std::move(n);
            break;
        }
        case kParamNumberAbsent:
            if (plen != 1) {
                r.status = PacketStatus::BadField;
                return r;
            }
            mark = markFor(data[0]);
            break;
        case kParamName:
            p.name = std::string(asText(data));
            break;
        default:
            break;  // fields we do not need (name absent, call type, ...)
        }
    }
    if (number) {
        p.number = *number;
        p.hasNumber = true;
    } else if (mark) {
        p.number = *mark;
        p.hasNumber = true;
    }
    r.status = PacketStatus::Ok;
    return r;
}

const char* packetStatusText(PacketStatus status)
{
    switch (status) {
    case PacketStatus::Ok: return "ok";
    case PacketStatus::NotCallerId: return "not a caller-ID message";
    case PacketStatus::BadChecksum: return "bad checksum";
    case PacketStatus::BadLength: return "lengths do not add up";
    case PacketStatus::BadField: return "malformed field";
    }
    return "?";
}

ParsedLine parseModemLine(std::string_view line)
{
    line = trim(line);
    if (line.empty()) return {};
    const std::string key = normaliseKey(line);
    if (key == "OK") return {LineKind::Ok, {}};
    if (key == "ERROR") return {LineKind::Error, {}};
    if (startsWithNoCase(line, "RING")) return {LineKind::Ring, {}};
    if (startsWithNoCase(line, "AT")) return {LineKind::Echo, key};

    // Unformatted form: the whole packet as hex digits.
    if (auto bytes = parseHexBytes(line); bytes && bytes->size() >= 3) {
        const uint8_t type = (*bytes)[0];
        if (type != kSdmfCallerId && type != kMdmfCallSetup && type != kSdmfMessageWaiting &&
            type != kMdmfMessageWaiting)
            return {};
        const PacketResult r = decodeCidPacket(*bytes);
        switch (r.status) {
        case PacketStatus::Ok:
            if (r.packet.hasNumber) return {LineKind::Number, r.packet.number};
            if (!r.packet.name.empty()) return {LineKind::Name, r.packet.name};
            return {};
        case PacketStatus::NotCallerId:
            return {};
        default:
            return {LineKind::Malformed, std::string("packet: ") + packetStatusText(r.status)};
        }
    }

    // Formatted form: TAG = value, TAG=value, "CALLER NUMBER: value".
    std::size_t sep = line.find('=');
    if (sep == std::string_view::npos) sep = line.find(':');
    if (sep == std::string_view::npos) return {};
    const Tag tag = tagFor(normaliseKey(line.substr(0, sep)));
    const std::string_view value = trim(line.substr(sep + 1));
    switch (tag) {
    case Tag::None:
        return {};
    case Tag::Number:
        if (auto n = normaliseNumber(value)) return {LineKind::Number, *n};
        return {LineKind::Malformed, "number field"};
    case Tag::Name:
        return {LineKind::Name, std::string(value)};
    case Tag::Date:
    case Tag::Time:
        if (!isDateTimeText(value)) return {LineKind::Malformed, "date/time field"};
        return {tag == Tag::Date ? LineKind::Date : LineKind::Time, std::string(value)};
    case Tag::Message:
        return {LineKind::Message, std::string(value)};
    }
    return {};
}

}  // namespace cidbox::modem
