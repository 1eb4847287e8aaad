// SPDX-License-Identifier: MIT
// Where a box lives on an MQTT broker: the broker's address
// (mqtt://HOST[:PORT], mqtts:// for TLS) and the box's topic
// PREFIX/NAME. The device setting joins both: mqtt://HOST[:PORT]/PREFIX/NAME.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cidbox::mqtt {

inline constexpr int kPlainPort = 1883;
inline constexpr int kTlsPort = 8883;
inline constexpr std::string_view kDefaultPrefix = "cidbox";

struct BrokerAddress {
    bool tls = false;
    std::string host; // a name or an address; IPv6 without its brackets
    int port = kPlainPort;
    std::string url() const; // mqtt[s]://HOST:PORT
};

struct BoxAddress {
    BrokerAddress broker;
    std::string prefix; // may hold '/' between non-empty parts
    std::string name;   // one topic level

    std::string stateTopic() const { return prefix + "/" + name + "/state"; }
    std::string callTopic(int line) const
    {
        return prefix + "/" + name + "/line/" + std::to_string(line) + "/call";
    }
    std::string callFilter() const { return prefix + "/" + name + "/line/+/call"; }
    std::string url() const { return broker.url() + "/" + prefix + "/" + name; }
};

// Each parser answers the value, or nothing with *why set to one short
// reason ("the port must be 1 to 65535").
std::optional<BrokerAddress> parseBroker(std::string_view url, std::string* why);
std::optional<BoxAddress> parseBoxUrl(std::string_view url, std::string* why);

// A topic prefix: one or more levels joined by '/', none empty, no '+',
// '#', NUL or control characters, at most 128 bytes.
bool checkPrefix(std::string_view prefix, std::string* why);
// A box name: one such level (no '/').
bool checkName(std::string_view name, std::string* why);

// The line index in a topic PREFIX/NAME/line/N/call of this box, or
// nothing for any other topic (N is 0 to 15, plain decimal).
std::optional<int> lineOfCallTopic(const BoxAddress& box, std::string_view topic);

} // namespace cidbox::mqtt
