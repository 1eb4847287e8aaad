// SPDX-License-Identifier: MIT
// Home Assistant's MQTT discovery for a published box: per line a sensor
// (the last number) and an event entity (each call), both on the line's
// call topic, with the box as their device and their availability read
// from the box's retained state.
#pragma once

#include "mqtt/mqtt_address.h"

#include <string>
#include <utility>
#include <vector>

namespace cidbox::cli {

inline constexpr const char* kDiscoveryPrefix = "homeassistant";

// (topic, retained payload) for lines 0 to lines-1; for lines from `lines`
// up to `before`-1 an empty payload, which removes entities of lines the
// box no longer has.
std::vector<std::pair<std::string, std::string>> discoveryConfigs(const mqtt::BoxAddress& box,
                                                                  int lines, int before = 0);

} // namespace cidbox::cli
