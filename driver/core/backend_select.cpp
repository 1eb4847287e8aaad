#include "backend_select.h"

#include "diag.h"
#include "missing_backend.h"
#include "modem/modem_backend.h"
#include "sim/sim_backend.h"

namespace cidbox {

std::unique_ptr<Backend> makeBackend(const DeviceSetting& setting)
{
    switch (setting.kind) {
    case DeviceSetting::Kind::Sim:
        return makeSimBackend();
    case DeviceSetting::Kind::Modem:
        return makeModemBackend(setting.modemPaths);
    case DeviceSetting::Kind::Invalid:
        break;
    }
    std::string what = setting.value.empty() ? std::string() : " \"" + setting.value + "\"";
    reportOnce("the device setting" + what + " in " + setting.source + " cannot be used (" +
               setting.error + "; expected sim or modem:PATH[,PATH...]); the box is missing");
    return makeMissingBackend();
}

} // namespace cidbox
