// SPDX-License-Identifier: MIT
// The voice-modem backend: each serial device given in the setting
// "modem:PATH[,PATH...]" is one line of the box.
#pragma once

#include "core/backend.h"

#include <memory>
#include <string>
#include <vector>

namespace cidbox {

// Builds the backend for these devices (line 0 is the first).
std::unique_ptr<Backend> makeModemBackend(const std::vector<std::string>& devices);

// What `cidbox status` prints for these devices: one line each with the
// device, whether it is open, the caller-ID command that worked and the
// last error.
std::string modemStatusReport(const std::vector<std::string>& devices);

} // namespace cidbox
