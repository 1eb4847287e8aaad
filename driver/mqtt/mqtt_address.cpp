// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_address.h"

namespace cidbox::mqtt {
namespace {

// Takes apart and checks the addresses of brokers and boxes, and finds the line index in a call's
// topic. parseBroker and parseBoxUrl both give the URL to parseAuthority, which reads scheme, host
// and port and leaves the remainder in rest. parseBroker then accepts at most a lone slash there,
// while parseBoxUrl cuts it into prefix and name and puts them through checkPrefix and checkName.
// Reasons for a refusal go through fail, which drops the text when the caller passed no place for
// it.
constexpr size_t kMaxTopicPart = 128;
// An index, so one below kMaxLines in messages.h. The reader picks an element of its per-line
// queues with it, and a larger value here would reach past their end.
constexpr int kMaxLine = 15; // the largest box has 16 lines

// The answer is false in every case, so a bool check can return the call itself; functions that
// answer an optional return nullopt after it.
bool fail(std::string* why, std::string text)
{
    if (why != nullptr)
        *why = std::move(text);
    return false;
}

bool checkLevel(std::string_view level, std::string_view what, std::string* why)
{
    if (level.empty())
        return fail(why, std::string(what) + " has an empty topic level");
    // Unsigned, because the bytes of UTF-8 text would be negative in a signed char and be taken
    // for control characters below.
    for (unsigned char c : level) {
        if (c == '+' || c == '#')
            return fail(why, std::string(what) + " may not hold the MQTT wildcards + and #");
        if (c < 0x20 || c == 0x7f)
            return fail(why, std::string(what) + " holds a control character");
    }
    return true;
}

std::optional<int> parsePort(std::string_view s)
{
    // Five digits keep v at 99999 or less, so the sum cannot overflow before the range is tested.
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535)
        return std::nullopt;
    return v;
}

bool validHost(std::string_view h)
{
    if (h.empty() || h.size() > 253)
        return false;
    for (char c : h) {
        // The colon is for IPv6 only: parseAuthority refuses one in a host without brackets before
        // it calls this.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

// Splits "mqtt[s]://HOST[:PORT]REST" and answers REST (from the first '/').
std::optional<BrokerAddress> parseAuthority(std::string_view url, std::string_view& rest,
                                            std::string* why)
{
    BrokerAddress b;
    if (url.substr(0, 7) == "mqtt://") {
        url.remove_prefix(7);
    } else if (url.substr(0, 8) == "mqtts://") {
        url.remove_prefix(8);
        b.tls = true;
        // Only the default for TLS; a port written in the address replaces it further down.
        b.port = kTlsPort;
    } else {
        fail(why, "it must start with mqtt:// or mqtts://");
        return std::nullopt;
    }
    const size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
    // Looks only before the first slash, so an @ in the topic is allowed.
    if (authority.find('@') != std::string_view::npos) {
        fail(
            why,
            "a user name or password does not belong in the address (see CIDBOX_MQTT_CREDENTIALS)");
        return std::nullopt;
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            fail(why, "an IPv6 address needs its closing ]");
            return std::nullopt;
        }
        // For [::1]:1883 close is 4, which gives the host ::1 and leaves :1883 in after.
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                fail(why, "unexpected text after the IPv6 address");
                return std::nullopt;
            }
            port = after.substr(1);
            // Must be refused here, since an empty port means further down that none was written
            // and the default stays.
            if (port.empty()) {
                fail(why, "the port must be 1 to 65535");
                return std::nullopt;
            }
        }
    } else {
        const size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) {
                fail(why, "the port must be 1 to 65535");
                return std::nullopt;
            }
        }
        // The split was at the last colon, so a colon left over means there were several: ::1:1883
        // would give the host ::1, but where such an address ends and its port begins is not
        // certain.
        if (host.find(':') != std::string_view::npos) {
            fail(why, "write an IPv6 address in brackets, e.g. mqtt://[::1]:1883");
            return std::nullopt;
        }
    }
    if (!validHost(host)) {
        fail(why, host.empty() ? "the broker's host is missing"
                               : "the broker's host is not a host name or address");
        return std::nullopt;
    }
    if (!port.empty()) {
        auto p = parsePort(port);
        if (!p) {
            fail(why, "the port must be 1 to 65535");
            return std::nullopt;
        }
        b.port = *p;
    }
    b.host = std::string(host);
    return b;
}

} // namespace

std::string BrokerAddress::url() const
{
    // The host is stored without brackets, so they are put back here; otherwise the port could not
    // be told from the address.
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

bool checkPrefix(std::string_view prefix, std::string* why)
{
    if (prefix.empty())
        return fail(why, "the topic prefix is empty");
    if (prefix.size() > kMaxTopicPart)
        return fail(why,
                    "the topic prefix is longer than " + std::to_string(kMaxTopicPart) + " bytes");
    // Checks one level a round. A slash at the end leaves an empty remainder for the next round,
    // so cidbox/ is refused for its empty level, as are /cidbox and a//b.
    for (;;) {
        const size_t slash = prefix.find('/');
        if (!checkLevel(prefix.substr(0, slash), "the topic prefix", why))
            return false;
        if (slash == std::string_view::npos)
            return true;
        prefix.remove_prefix(slash + 1);
    }
}

bool checkName(std::string_view name, std::string* why)
{
    if (name.empty())
        return fail(why, "the box name is empty");
    if (name.size() > kMaxTopicPart)
        return fail(why, "the box name is longer than " + std::to_string(kMaxTopicPart) + " bytes");
    // checkLevel does not look for a slash, as checkPrefix gives it pieces already cut at them.
    if (name.find('/') != std::string_view::npos)
        return fail(why, "the box name is one topic level and may not hold /");
    return checkLevel(name, "the box name", why);
}

std::optional<BrokerAddress> parseBroker(std::string_view url, std::string* why)
{
    std::string_view rest;
    auto b = parseAuthority(url, rest, why);
    if (!b)
        return std::nullopt;
    if (!rest.empty() && rest != "/") {
        fail(why,
             "the broker's address ends after the port (the box is chosen with --box and --topic)");
        return std::nullopt;
    }
    return b;
}

std::optional<BoxAddress> parseBoxUrl(std::string_view url, std::string* why)
{
    std::string_view rest;
    auto b = parseAuthority(url, rest, why);
    if (!b)
        return std::nullopt;
    if (rest.size() < 2) {
        fail(why, "the box's topic PREFIX/NAME is missing after the broker");
        return std::nullopt;
    }
    rest.remove_prefix(1);
    // The last slash divides the two, so home/cidbox/shop gives the prefix home/cidbox and the
    // name shop. With a slash at the end the name is empty and checkName refuses it.
    const size_t last = rest.rfind('/');
    if (last == std::string_view::npos) {
        fail(why, "expected PREFIX/NAME after the broker, e.g. mqtt://HOST/cidbox/shop");
        return std::nullopt;
    }
    BoxAddress box;
    box.broker = *b;
    box.prefix = std::string(rest.substr(0, last));
    box.name = std::string(rest.substr(last + 1));
    if (!checkPrefix(box.prefix, why) || !checkName(box.name, why))
        return std::nullopt;
    return box;
}

std::optional<int> lineOfCallTopic(const BoxAddress& box, std::string_view topic)
{
    const std::string head = box.prefix + "/" + box.name + "/line/";
    constexpr std::string_view tail = "/call";
    // The length goes first and demands at least one byte between head and tail. In
    // cidbox/shop/line/call the two share a slash and both would match, and the subtraction below
    // would wrap around.
    if (topic.size() <= head.size() + tail.size() || topic.substr(0, head.size()) != head ||
        topic.substr(topic.size() - tail.size()) != tail)
        return std::nullopt;
    std::string_view digits = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    // Leaves one spelling for each line: 0 and 7 pass, 07 does not.
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0'))
        return std::nullopt;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > kMaxLine)
        return std::nullopt;
    return v;
}

} // namespace cidbox::mqtt
