// SPDX-License-Identifier: MIT
// Messages of the driver for the user. The library has no window of its
// own, so it writes them to standard error, each distinct message once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cidbox {

using Diag = std::function<void(const std::string&)>;

// How many distinct messages reportOnce remembers.
inline constexpr size_t kRememberedMessages = 64;

// Prints "cidbox: MESSAGE" on stderr unless this process printed the very
// same message among its last kRememberedMessages distinct ones.
void reportOnce(const std::string& message);

// Prints "cidbox: MESSAGE" on stderr every time (for the cidbox command).
void reportAlways(const std::string& message);

} // namespace cidbox
