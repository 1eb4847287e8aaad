// SPDX-License-Identifier: MIT
#include "cid_parse.h"

#include "hex_digit.h"

#include <algorithm>
#include <array>

namespace cidbox::modem {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Bytes that no caller-ID text holds: control bytes, DEL, and bytes with the
// high bit (line noise, a modem powering up).
bool isNoise(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7f;
}

// Done by hand for ASCII: std::toupper depends on the locale and is undefined for negative char
// values, which line noise can produce.
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The prefix has to be given in upper case, since only the text is converted; a lower-case letter
// in it would match nothing.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(s[i]) != prefix[i])
            return false;
    return true;
}

// Upper-case letters only: "Out of area" and "OUT-OF-AREA" both give OUTOFAREA.
std::string lettersUpper(std::string_view s)
{
    std::string out;
    for (char c : s) {
        const char u = upper(c);
        if (u >= 'A' && u <= 'Z')
            out.push_back(u);
    }
    return out;
}

// Key of a tag line, upper case, runs of blanks as one space.
std::string normaliseKey(std::string_view s)
{
    std::string out;
    for (char c : trim(s)) {
        if (isNoise(c))
            continue; // a control byte inside a tag is noise
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        } else {
            out.push_back(upper(c));
        }
    }
    return out;
}

enum class Tag { None, Number, Name, Date, Time, Message };

// Expects a key from normaliseKey() and compares it whole, so a longer word that merely starts
// with a tag is none. The REASON FOR NO keys share the tag of the field they replace: their value,
// such as "Out of area", becomes a mark in normaliseNumber().
Tag tagFor(const std::string& key)
{
    static constexpr std::array<std::string_view, 14> numberKeys = {"NMBR",
                                                                    "DDN_NMBR",
                                                                    "DDN NMBR",
                                                                    "DDN",
                                                                    "NBR",
                                                                    "NUMBER",
                                                                    "CALLER NUMBER",
                                                                    "CALLER NMBR",
                                                                    "CALLER'S NUMBER",
                                                                    "CALLERS NUMBER",
                                                                    "CALLERID",
                                                                    "CALLER ID",
                                                                    "REASON FOR NO CALLER NUMBER",
                                                                    "REASON FOR NO NUMBER"};
    static constexpr std::array<std::string_view, 5> nameKeys = {
        "NAME", "CALLER NAME", "CALLER'S NAME", "REASON FOR NO CALLER NAME", "REASON FOR NO NAME"};
    if (std::find(numberKeys.begin(), numberKeys.end(), key) != numberKeys.end())
        return Tag::Number;
    if (std::find(nameKeys.begin(), nameKeys.end(), key) != nameKeys.end())
        return Tag::Name;
    if (key == "DATE")
        return Tag::Date;
    if (key == "TIME")
        return Tag::Time;
    if (key == "MESG")
        return Tag::Message;
    return Tag::None;
}

// Checks the characters, not the ranges, so "99:99" passes. An empty value passes too, which keeps
// a bare "DATE =" from spoiling the burst.
bool isDateTimeText(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '-' || c == '.' || c == ' ';
    });
}

// True for an empty span, so callers that need at least one digit check the size themselves.
bool allDigits(std::span<const uint8_t> b)
{
    return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c >= '0' && c <= '9'; });
}

// A view into the packet's own bytes. Results that outlive the packet copy it into a std::string.
std::string_view asText(std::span<const uint8_t> b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Message types of the caller-ID packets (first byte).
constexpr uint8_t kSdmfCallerId = 0x04;
constexpr uint8_t kMdmfCallSetup = 0x80;
constexpr uint8_t kSdmfMessageWaiting = 0x06;
constexpr uint8_t kMdmfMessageWaiting = 0x82;

// Parameter types inside a multiple-data-message packet.
constexpr uint8_t kParamDateTime = 0x01;
constexpr uint8_t kParamNumber = 0x02;
constexpr uint8_t kParamDialableNumber = 0x03; // the caller's number in dialable form
constexpr uint8_t kParamNumberAbsent = 0x04;
constexpr uint8_t kParamName = 0x07;

// Any reason other than 'P' gives the unavailable mark, so an unfamiliar reason byte still reports
// a call.
std::string markFor(uint8_t reason)
{
    return std::string(reason == 'P' ? kPrivateMark : kUnavailableMark);
}

} // namespace

// Gives one of the two marks for a known word, or the digits with + * # kept and the punctuation
// removed: "(555) 121-2000" becomes "5551212000". Empty when the text is neither, which most
// callers report as a malformed field.
std::optional<std::string> normaliseNumber(std::string_view text)
{
    text = trim(text);
    const std::string word = lettersUpper(text);
    static constexpr std::array<std::string_view, 8> privateWords = {
        "P",         "PRIVATE",  "PRIVATENUMBER", "RESTRICTED",
        "ANONYMOUS", "WITHHELD", "BLOCKED",       "PRIVATECALLER"};
    static constexpr std::array<std::string_view, 8> unavailableWords = {"O",
                                                                         "UNAVAILABLE",
                                                                         "OUTOFAREA",
                                                                         "UNKNOWN",
                                                                         "NOTAVAILABLE",
                                                                         "UNKNOWNCALLER",
                                                                         "OUTOFAREACALL",
                                                                         "NOTAVAILABLENUMBER"};
    // Text of letters, blanks, hyphens and underscores is looked up as a word and cannot fall
    // through to the digit loop.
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
        // An unlisted word is refused, not guessed at as one of the marks.
        return std::nullopt;
    }
    std::string out;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#') {
            // Characters beyond the limit are left out, but the loop reads on, so a stray letter
            // further back still refuses the whole text.
            if (out.size() < kMaxNumberChars)
                out.push_back(c);
        } else if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')') {
            continue;
        } else {
            return std::nullopt;
        }
    }
    // Punctuation alone, such as "()", leaves nothing to deliver.
    if (out.empty())
        return std::nullopt;
    return out;
}

// Blanks are allowed between bytes but not inside one: "80 1A" and "801A" give the same two bytes,
// while "8 01A" fails. An odd digit at the end or no bytes at all fails too.
std::optional<std::vector<uint8_t>> parseHexBytes(std::string_view text)
{
    std::vector<uint8_t> out;
    // The first digit of the byte being read, or -1 between bytes. For "1A" it holds 1, and the
    // next digit makes 1 * 16 + 10 = 26.
    int high = -1;
    for (char c : text) {
        if (c == ' ') {
            if (high >= 0)
                return std::nullopt; // a space inside a byte
            continue;
        }
        const int v = hexDigit(c);
        if (v < 0)
            return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0 || out.empty())
        return std::nullopt;
    return out;
}

// The checks run from the outside in: total length, checksum, message type, then the fields. Later
// steps rely on the earlier ones, since the body can be cut out only once the length byte is known
// to match the data.
PacketResult decodeCidPacket(std::span<const uint8_t> bytes)
{
    PacketResult r;
    // The first test guards the read of bytes[1]. The 3 stands for the type, the length and the
    // checksum byte, which the length byte does not count.
    if (bytes.size() < 3 || bytes.size() != static_cast<std::size_t>(bytes[1]) + 3) {
        r.status = PacketStatus::BadLength;
        return r;
    }
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    // The checksum byte brings the sum of the whole packet to a multiple of 256. For 80 03 04 01
    // 50 28 the sum is 128 + 3 + 4 + 1 + 80 + 40 = 256, so it passes.
    if ((sum & 0xffu) != 0) {
        r.status = PacketStatus::BadChecksum;
        return r;
    }
    const uint8_t type = bytes[0];
    // Starts after type and length and leaves out the checksum byte.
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
            // Longer numbers are cut, not refused. The min is needed because first() must not ask
            // for more than the span holds.
            p.number = std::string(asText(num.first(std::min(num.size(), kMaxNumberChars))));
        }
        p.hasNumber = true;
        r.status = PacketStatus::Ok;
        return r;
    }
    // Reached only with length and checksum in order, so this status means a whole message of
    // another type, which hexLine() passes over without an error.
    if (type != kMdmfCallSetup) {
        r.status = PacketStatus::NotCallerId;
        return r;
    }

    // Held apart until all the parameters are read, as they may come in any order; at the end a
    // number wins over a mark.
    std::optional<std::string> number, mark;
    bool sawCallingNumber = false;
    std::size_t i = 0;
    while (i < body.size()) {
        // Type and length take two bytes, so a single byte left over means the lengths are wrong.
        if (body.size() - i < 2) {
            r.status = PacketStatus::BadLength;
            return r;
        }
        const uint8_t ptype = body[i];
        const std::size_t plen = body[i + 1];
        // The test before it guarantees two bytes, so this unsigned subtraction cannot wrap below
        // zero.
        if (body.size() - i - 2 < plen) {
            r.status = PacketStatus::BadLength;
            return r;
        }
        const auto data = body.subspan(i + 2, plen);
        // Moved on before the switch, so every break leads to the next parameter. The step is at
        // least 2, even for an empty parameter, and the loop must end.
        i += 2 + plen;
        switch (ptype) {
        case kParamDateTime:
            if (plen != 8 || !allDigits(data)) {
                r.status = PacketStatus::BadField;
                return r;
            }
            p.dateTime = std::string(asText(data));
            break;
        case kParamNumber:
        case kParamDialableNumber: {
            if (plen == 0) {
                r.status = PacketStatus::BadField;
                return r;
            }
            // Digits with the dialling marks a network may pass on.
            const bool ok = std::all_of(data.begin(), data.end(), [](uint8_t c) {
                return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+' || c == ' ' ||
                       c == '-';
            });
            // The character check comes first because normaliseNumber() alone would also take
            // words like PRIVATE and return a mark as if it were the number. Data of blanks only
            // passes the check but gives no number.
            auto n = ok ? normaliseNumber(asText(data)) : std::nullopt;
            if (!n) {
                r.status = PacketStatus::BadField;
                return r;
            }
            // The calling number (02) is the one to show; 03 stands in without it.
            if (!number || (ptype == kParamNumber && !sawCallingNumber))
                number = std::move(n);
            // Set after the choice above, which needs the earlier value. With 03 and then 02 the
            // second replaces the first; another 02 after that changes nothing.
            if (ptype == kParamNumber)
                sawCallingNumber = true;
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
            break; // fields we do not need (name absent, call type, ...)
        }
    }
    // With neither of the two the packet is still Ok but hasNumber stays unset, so callers have to
    // test it as well as the status.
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

// hexLine() puts this text behind "packet: " as the reason in a BadPacket line. The return after
// the switch serves a value outside the enum.
const char* packetStatusText(PacketStatus status)
{
    switch (status) {
    case PacketStatus::Ok:
        return "ok";
    case PacketStatus::NotCallerId:
        return "not a caller-ID message";
    case PacketStatus::BadChecksum:
        return "bad checksum";
    case PacketStatus::BadLength:
        return "lengths do not add up";
    case PacketStatus::BadField:
        return "malformed field";
    }
    return "?";
}

namespace {

// Unlike allDigits(), false for empty text, so callers can pass a missing field without checking
// it first.
bool allDecimal(std::string_view s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number printed on the RING line: "RING 090909" (number after blanks),
// "RING;707070" and "RING;717171;999999" (calling number first, then the
// number called), "RING: 3 DN9 8888" (ring type, the called MSN's index, the
// number). Empty when the suffix is a distinctive-ring mark ("RING A",
// "RING 1") or nothing.
std::string ringNumber(std::string_view rest)
{
    if (!rest.empty() && rest.front() == ';') {
        rest.remove_prefix(1);
        // Without a second ';' find gives npos and substr takes all that is left.
        const std::string_view first = trim(rest.substr(0, rest.find(';')));
        if (allDecimal(first) ||
            (first.size() > 1 && first.front() == '+' && allDecimal(first.substr(1))))
            return std::string(first.substr(0, std::min(first.size(), kMaxNumberChars)));
        return {};
    }
    if (!rest.empty() && rest.front() == ':') {
        // Tokens: the ring type, "DN<n>", then the number.
        std::vector<std::string_view> tokens;
        rest.remove_prefix(1);
        // Trimming in the condition removes the blanks before each token, so no empty token is
        // stored and trailing blanks end the loop.
        while (!(rest = trim(rest)).empty()) {
            const std::size_t sp = rest.find_first_of(" \t");
            tokens.push_back(rest.substr(0, sp));
            rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp);
        }
        // The number must directly follow the DN token and be the last one. " 3 DN9 8888" gives
        // three tokens: at i = 1 "DN9" fits, "8888" is decimal and 3 == 1 + 2. A "DN" without an
        // index fails, as its rest is empty.
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
            if (startsWithNoCase(tokens[i], "DN") && allDecimal(tokens[i].substr(2)) &&
                allDecimal(tokens[i + 1]) && tokens.size() == i + 2)
                return std::string(tokens[i + 1].substr(0, kMaxNumberChars));
        return {};
    }
    const std::string_view t = trim(rest);
    // At least three digits, so that "RING 1" remains a ring mark, and a blank after RING, so that
    // "RING123" gives no number.
    if (t.size() >= 3 && t.size() <= 20 && allDecimal(t) &&
        (rest.front() == ' ' || rest.front() == '\t'))
        return std::string(t.substr(0, kMaxNumberChars));
    return {};
}

// +CLIP: "NUMBER",TYPE[,SUBADDR,SATYPE[,ALPHA[,VALIDITY]]] (3GPP TS 27.007).
// An empty number with validity 1 is withheld, 2 not available.
ParsedLine clipLine(std::string_view rest)
{
    rest = trim(rest);
    if (rest.empty() || rest.front() != '"')
        return {LineKind::Malformed, "+CLIP field", false};
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos)
        return {LineKind::Malformed, "+CLIP field", false};
    const std::string_view number = rest.substr(1, close - 1);
    std::vector<std::string_view> fields;
    std::string_view tail = rest.substr(close + 1);
    // Every turn removes one comma and takes the text up to the next. Empty fields are stored too,
    // because the validity is found by position: after an empty number, ",128,,,,1" gives five
    // fields and fields[4] is "1", the private mark.
    while (!tail.empty()) {
        if (tail.front() != ',')
            break;
        tail.remove_prefix(1);
        const std::size_t comma = tail.find(',');
        fields.push_back(trim(tail.substr(0, comma)));
        tail = comma == std::string_view::npos ? std::string_view() : tail.substr(comma);
    }
    if (!number.empty()) {
        // Only digits count between the quotes: a result starting with P or O is refused, as a
        // withheld number is told by the validity below.
        if (auto n = normaliseNumber(number); n && n->front() != 'P' && n->front() != 'O')
            return {LineKind::Number, *n, true};
        return {LineKind::Malformed, "+CLIP number", false};
    }
    const std::string_view validity = fields.size() >= 5 ? fields[4] : std::string_view();
    if (validity == "1")
        return {LineKind::Number, std::string(kPrivateMark), true};
    if (validity == "2")
        return {LineKind::Number, std::string(kUnavailableMark), true};
    // An empty number without a known validity says nothing about the caller and is not reported
    // as malformed, so it does not spoil the burst.
    return {};
}

// MESG = hex: the parameters of a multiple-data message (type, length,
// data) as the modem passed them on. A number only when every length adds
// up and the number field is digits.
ParsedLine mesgLine(std::string_view value)
{
    const auto bytes = parseHexBytes(value);
    // Text that is not hex is an ordinary message, not a damaged one.
    if (!bytes)
        return {LineKind::Message, std::string(value), false};
    // Some data may already be a complete packet with its own type and checksum; that is tried
    // before a frame is put around it.
    if (const PacketResult whole = decodeCidPacket(*bytes);
        whole.status == PacketStatus::Ok && whole.packet.hasNumber)
        return {LineKind::Number, whole.packet.number, false};
    // The parameters alone, framed as a message so the packet decoder checks them.
    std::vector<uint8_t> framed;
    // The length must fit into the single length byte of the frame.
    if (bytes->size() > 255)
        return {LineKind::Message, std::string(value), false};
    framed.push_back(kMdmfCallSetup);
    framed.push_back(static_cast<uint8_t>(bytes->size()));
    framed.insert(framed.end(), bytes->begin(), bytes->end());
    unsigned sum = 0;
    for (uint8_t b : framed)
        sum += b;
    // Makes the sum of the frame a multiple of 256: a sum of 216 needs 40. The outer mask turns
    // 256 into 0 when the sum is already a multiple.
    framed.push_back(static_cast<uint8_t>((256 - (sum & 0xffu)) & 0xffu));
    // The checksum was made here and cannot fail, so what this decides is whether the parameter
    // lengths and fields hold.
    const PacketResult r = decodeCidPacket(framed);
    if (r.status == PacketStatus::Ok && r.packet.hasNumber)
        return {LineKind::Number, r.packet.number, false};
    return {LineKind::Message, std::string(value), false};
}

// The message-waiting types carry no number but are listed so that hexLine() knows them as
// packets: a cut one can wait for its rest and a damaged one is reported.
bool isCidType(uint8_t t)
{
    return t == kSdmfCallerId || t == kMdmfCallSetup || t == kSdmfMessageWaiting ||
           t == kMdmfMessageWaiting;
}

// The shortest first part of a wrapped packet taken as one (shorter runs of
// hex digits are numbers or noise).
constexpr std::size_t kMinHexPart = 16;

// A line of hex digits: a whole packet, the first part of one wrapped over
// lines, a bare number, or nothing we know. Empty optional: not hex at all.
std::optional<ParsedLine> hexLine(std::string_view line)
{
    const auto bytes = parseHexBytes(line);
    const bool decimal = allDecimal(line);
    if (bytes && bytes->size() >= 3 && isCidType((*bytes)[0])) {
        const PacketResult r = decodeCidPacket(*bytes);
        if (r.status == PacketStatus::Ok) {
            if (r.packet.hasNumber)
                return ParsedLine{LineKind::Number, r.packet.number, false};
            // A packet with just a name still belongs to the burst, so it is passed on as a name
            // line.
            if (!r.packet.name.empty())
                return ParsedLine{LineKind::Name, r.packet.name, false};
            return ParsedLine{};
        }
        if (r.status == PacketStatus::NotCallerId)
            return ParsedLine{};
        // Only missing bytes can be made good by a following line. A wrong checksum or surplus
        // bytes cannot, so those never become a HexPart.
        const bool tooShort = bytes->size() < static_cast<std::size_t>((*bytes)[1]) + 3;
        if (tooShort && line.size() >= kMinHexPart)
            return ParsedLine{LineKind::HexPart, std::string(line), false};
        // A plain number can look like a packet: "0412345678" starts with byte 04 and claims 0x12
        // = 18 bytes of body. At 10 characters it is too short for a first part, and being all
        // digits it goes on to the test for a bare number.
        if (!decimal)
            return ParsedLine{LineKind::BadPacket,
                              std::string("packet: ") + packetStatusText(r.status), false};
    }
    if (decimal && line.size() >= 3 && line.size() <= kMaxNumberChars)
        return ParsedLine{LineKind::Digits, std::string(line), false};
    // Valid hex without a meaning ends here with an empty result, while nullopt below lets the
    // caller try the tag form.
    if (bytes)
        return ParsedLine{};
    return std::nullopt;
}

} // namespace

ParsedLine parseModemLine(std::string_view line)
{
    // Bytes a modem sends while powering up may stick to the front of a line and would hide the
    // prefixes tested below.
    while (!line.empty() && (isNoise(line.front()) || line.front() == ' '))
        line.remove_prefix(1);
    line = trim(line);
    if (line.empty())
        return {};
    // Result codes are compared with the whole line, so the digit codes 0, 2 and 4 do not match a
    // number that merely starts with one of them.
    const std::string key = normaliseKey(line);
    if (key == "OK" || key == "0")
        return {LineKind::Ok, {}};
    if (key == "ERROR" || key == "4")
        return {LineKind::Error, {}};
    if (key == "2" || startsWithNoCase(line, "+CRING"))
        return {LineKind::Ring, {}};
    if (startsWithNoCase(line, "RING")) {
        std::string n = ringNumber(line.substr(4));
        const bool has = !n.empty();
        return {LineKind::Ring, std::move(n), has};
    }
    if (startsWithNoCase(line, "AT"))
        return {LineKind::Echo, key};
    if (startsWithNoCase(line, "+CLIP:"))
        return clipLine(line.substr(6));
    if (startsWithNoCase(line, "FM:")) {
        // ISDN: "FM:<calling> TO:<called>"; the called number is ours, not the caller's.
        std::string_view rest = trim(line.substr(3));
        rest = rest.substr(0, rest.find_first_of(" \t"));
        if (auto n = normaliseNumber(rest); n && !rest.empty())
            return {LineKind::Number, *n, true};
        return {LineKind::Malformed, "FM: field", false};
    }

    // Has to follow the result codes and prefixed forms and precede the tags; an engaged optional
    // is final even when its line means nothing.
    if (auto h = hexLine(line))
        return *h;

    // Formatted form: TAG = value, TAG=value, "CALLER NUMBER: value".
    std::size_t sep = line.find('=');
    // The colon is tried only without an '=', since values may hold colons: "TIME = 14:05" must be
    // split at the '='.
    if (sep == std::string_view::npos)
        sep = line.find(':');
    if (sep == std::string_view::npos)
        return {};
    const Tag tag = tagFor(normaliseKey(line.substr(0, sep)));
    const std::string_view value = trim(line.substr(sep + 1));
    switch (tag) {
    case Tag::None:
        return {};
    case Tag::Number:
        // Words and single letters for a withheld number come back as marks and count as numbers
        // too. Anything unreadable, such as "55x1212", is malformed, so the tracker drops the
        // burst's later formatted numbers instead of showing a damaged one.
        if (auto n = normaliseNumber(value))
            return {LineKind::Number, *n};
        return {LineKind::Malformed, "number field"};
    case Tag::Name:
        return {LineKind::Name, std::string(value)};
    case Tag::Date:
    case Tag::Time:
        if (!isDateTimeText(value))
            return {LineKind::Malformed, "date/time field"};
        return {tag == Tag::Date ? LineKind::Date : LineKind::Time, std::string(value)};
    case Tag::Message:
        return mesgLine(value);
    }
    return {};
}

// Asked by LineSplitter about the text after a pause. It has to be strict: a wrong yes would cut a
// value in two, a wrong no leaves two lines run together.
bool beginsNewLine(std::string_view text)
{
    // CR and LF count as noise elsewhere but stay here, because they end the text that may be
    // searched for a tag.
    while (!text.empty() && isNoise(text.front()) && text.front() != '\r' && text.front() != '\n')
        text.remove_prefix(1);
    if (startsWithNoCase(text, "RING") || startsWithNoCase(text, "+CLIP:") ||
        startsWithNoCase(text, "+CRING") || startsWithNoCase(text, "FM:"))
        return true;
    // A tag needs its separator before any line end, and all the text up to it must be the tag.
    // "NMBR = 555" begins a line; "JOHN", the rest of a name after a pause, does not.
    const std::size_t end = text.find_first_of("=:\r\n");
    if (end == std::string_view::npos || text[end] == '\r' || text[end] == '\n')
        return false;
    return tagFor(normaliseKey(text.substr(0, end))) != Tag::None;
}

} // namespace cidbox::modem
