// SPDX-License-Identifier: MIT
// Checks of the cidbox command's argument values (app.h parses the line). Bad input throws
// UsageError with the one-line message to print; nothing has been changed
// by then.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cidbox::cli {

// Exit statuses of the command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the box could not do it (unplugged, unusable state folder)
inline constexpr int kExitUsage = 2;  // bad command line

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A plain decimal number (no sign, no spaces) up to `max`.
std::optional<uint64_t> parseUnsigned(std::string_view s, uint64_t max);

// A positive decimal number of seconds, e.g. "0.5", at most `max`.
std::optional<double> parseSeconds(std::string_view s, double max);

} // namespace cidbox::cli
