// SPDX-License-Identifier: MIT
// The simulated box as a backend of the library.
#pragma once

#include "core/backend.h"

namespace cidbox {

// Opens the user's simulated box at init(); when its folder or state file
// cannot be used, says why once on stderr and behaves as a missing box.
std::unique_ptr<Backend> makeSimBackend();

} // namespace cidbox
