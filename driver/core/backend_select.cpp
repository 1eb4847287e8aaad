// SPDX-License-Identifier: MIT
#include "backend_select.h"

#include "diag.h"
#include "missing_backend.h"
#include "modem/modem_backend.h"
#include "module_loader.h"
#include "sim/sim_backend.h"

namespace cidbox {

// Maps each setting kind to its backend; a kind that cannot be used leaves the switch, is reported
// and gets the missing box, so callers still receive a backend.
std::unique_ptr<Backend> makeBackend(const DeviceSetting& setting)
{
    switch (setting.kind) {
    case DeviceSetting::Kind::Sim:
        return makeSimBackend();
    case DeviceSetting::Kind::Modem:
        return makeModemBackend(setting.modemPaths);
    case DeviceSetting::Kind::Audio:
        return makeModuleBackend("audio", setting, runtimeFolder());
    case DeviceSetting::Kind::Mqtt:
        return makeModuleBackend("mqtt", setting, runtimeFolder());
    case DeviceSetting::Kind::Invalid:
        break;
    }
    // The value is quoted only when there is one; settings refused for control characters or an
    // unreadable file carry an empty value.
    std::string what = setting.value.empty() ? std::string() : " \"" + setting.value + "\"";
    reportOnce("the device setting" + what + " in " + setting.source + " cannot be used (" +
               setting.error + "; expected " + std::string(kSettingForms) +
               "); the box is missing");
    return makeMissingBackend();
}

} // namespace cidbox
