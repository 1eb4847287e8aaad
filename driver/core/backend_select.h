// SPDX-License-Identifier: MIT
// Builds the backend that a device setting names.
#pragma once

#include "backend.h"
#include "device_setting.h"

namespace cidbox {

// The forms a setting may take, for messages.
inline constexpr const char* kSettingForms =
    "sim, modem:PATH[,PATH...], audio:SOURCE[;SOURCE...] or mqtt://HOST[:PORT]/PREFIX/NAME";

// The private runtime folder for status files ("" when it cannot be used).
std::string runtimeFolder();

// An invalid setting gives the missing box, after saying why once on stderr.
std::unique_ptr<Backend> makeBackend(const DeviceSetting& setting);

} // namespace cidbox
