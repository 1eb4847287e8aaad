// SPDX-License-Identifier: MIT
#include "ha_discovery.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <initializer_list>
#include <string_view>

namespace cidbox::cli {
namespace {

using nlohmann::json;

// Home Assistant's ids take letters, digits, '_' and '-' only.
std::string idPart(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
        out += std::isalnum(c) != 0 || c == '-' ? static_cast<char>(c) : '_';
    return out;
}

// The parts one after another, in one string.
std::string join(std::initializer_list<std::string_view> parts)
{
    size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : parts)
        out += p;
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> discoveryConfigs(const mqtt::BoxAddress& box,
                                                                  int lines, int before)
{
    const std::string node = idPart(box.prefix) + "_" + idPart(box.name);
    const json device = {{"identifiers", json::array({node})},
                         {"name", "Caller-ID box " + box.name},
                         {"manufacturer", "cidbox kit"},
                         {"model", std::to_string(lines) + "-line" + " caller-ID box"}};
    const std::string availability = "{{ 'online' if value_json.online else 'offline' }}";
    std::vector<std::pair<std::string, std::string>> out;
    for (int line = 0; line < lines; ++line) {
        const std::string n = std::to_string(line);
        const std::string l = "line" + n;
        json sensor = {{"name", join({"Line ", n, " last number"})},
                       {"unique_id", join({node, "_", l, "_number"})},
                       {"object_id", join({node, "_", l, "_number"})},
                       {"state_topic", box.callTopic(line)},
                       {"value_template", "{{ value_json.number }}"},
                       {"icon", "mdi:phone-incoming"},
                       {"availability_topic", box.stateTopic()},
                       {"availability_template", availability},
                       {"device", device}};
        json event = {{"name", join({"Line ", n, " call"})},
                      {"unique_id", join({node, "_", l, "_call"})},
                      {"object_id", join({node, "_", l, "_call"})},
                      {"state_topic", box.callTopic(line)},
                      {"event_types", json::array({"call"})},
                      {"icon", "mdi:phone-ring"},
                      {"availability_topic", box.stateTopic()},
                      {"availability_template", availability},
                      {"device", device}};
        out.emplace_back(join({kDiscoveryPrefix, "/sensor/", node, "/", l, "_number/config"}),
                         sensor.dump());
        out.emplace_back(join({kDiscoveryPrefix, "/event/", node, "/", l, "_call/config"}),
                         event.dump());
    }
    for (int line = lines; line < before; ++line) {
        const std::string l = "line" + std::to_string(line);
        out.emplace_back(join({kDiscoveryPrefix, "/sensor/", node, "/", l, "_number/config"}), "");
        out.emplace_back(join({kDiscoveryPrefix, "/event/", node, "/", l, "_call/config"}), "");
    }
    return out;
}

} // namespace cidbox::cli
