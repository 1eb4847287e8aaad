// SPDX-License-Identifier: MIT
// The box that is not there: what the library drives when the device
// setting cannot be used. One line, and every ask answers -1, so the
// programs show their box-error text.
#pragma once

#include "backend.h"

namespace cidbox {

inline constexpr int32_t kMissingBoxLines = 1;

std::unique_ptr<Backend> makeMissingBackend();

// The same box, made once and never freed: for when not even the box that
// is not there could be made (out of memory).
Backend& missingBox() noexcept;

} // namespace cidbox
