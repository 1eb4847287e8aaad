// SPDX-License-Identifier: MIT
// The device setting: which box the library drives. Read from the
// environment variable CIDBOX_DEVICE, else from the one-line file
// cidbox/device in the user's config folder ($XDG_CONFIG_HOME, default
// ~/.config), else the simulated box. Values: "sim", "modem:PATH[,PATH...]",
// "audio:SOURCE[;SOURCE...]", "mqtt://HOST[:PORT]/PREFIX/NAME" (mqtts:// for TLS).
#pragma once

#include "audio/audio_setting.h"
#include "mqtt/mqtt_address.h"

#include <string>
#include <string_view>
#include <vector>

namespace cidbox {

struct DeviceSetting {
    enum class Kind { Sim, Modem, Audio, Mqtt, Invalid };
    Kind kind = Kind::Sim;
    std::vector<std::string> modemPaths;         // Kind::Modem: one device per line
    std::vector<audio::SourceSpec> audioSources; // Kind::Audio: each channel a line
    mqtt::BoxAddress mqttBox;                    // Kind::Mqtt: the broker and the box's topic
    std::string value;                           // the value as read ("" for the default)
    std::string source;                          // where it came from, for messages
    std::string error;                           // Kind::Invalid: why
};

// Parses a value (already trimmed); `source` names where it came from.
DeviceSetting parseDeviceSetting(std::string_view value, std::string source);

// Reads the setting in force for this process now.
DeviceSetting readDeviceSetting();

// The path of the setting file ($XDG_CONFIG_HOME/cidbox/device).
std::string deviceFilePath();

} // namespace cidbox
