// SPDX-License-Identifier: MIT
// Builds the backend that a device setting names: the simulated box and
// voice modems from the library itself, the audio and network backends from
// its private modules, loaded only when a setting names them.
#pragma once

#include "backend.h"
#include "device_setting.h"
#include "state_dir.h"

namespace cidbox {

// The forms a setting may take, for messages.
inline constexpr const char* kSettingForms =
    "sim, modem:PATH[,PATH...], audio:SOURCE[;SOURCE...] or mqtt://HOST[:PORT]/PREFIX/NAME";

// An invalid setting gives the missing box, after saying why once on stderr.
std::unique_ptr<Backend> makeBackend(const DeviceSetting& setting);

} // namespace cidbox
