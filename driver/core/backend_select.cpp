// SPDX-License-Identifier: MIT
#include "backend_select.h"

#include "audio/audio_backend.h"
#include "diag.h"
#include "missing_backend.h"
#include "modem/modem_backend.h"
#include "mqtt/mqtt_backend.h"
#include "sim/sim_backend.h"
#include "state_dir.h"

#include <unistd.h>

namespace cidbox {

std::string runtimeFolder()
{
    std::string error;
    auto dir = openStateDir([](const std::string&) {}, &error);
    if (!dir)
        return {};
    return dir->path; // the descriptor closes with dir
}

std::unique_ptr<Backend> makeBackend(const DeviceSetting& setting)
{
    switch (setting.kind) {
    case DeviceSetting::Kind::Sim:
        return makeSimBackend();
    case DeviceSetting::Kind::Modem:
        return makeModemBackend(setting.modemPaths);
    case DeviceSetting::Kind::Audio:
        return makeAudioBackend(setting.audioSources, runtimeFolder());
    case DeviceSetting::Kind::Mqtt:
        return makeMqttBackend(setting.mqttBox, runtimeFolder());
    case DeviceSetting::Kind::Invalid:
        break;
    }
    std::string what = setting.value.empty() ? std::string() : " \"" + setting.value + "\"";
    reportOnce("the device setting" + what + " in " + setting.source + " cannot be used (" +
               setting.error + "; expected " + std::string(kSettingForms) +
               "); the box is missing");
    return makeMissingBackend();
}

} // namespace cidbox
