// Command-line parsing helpers of the cidbox command. Bad input throws
// UsageError with the one-line message to print; nothing has been changed
// by then.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::cli {

// Exit statuses of the command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the box could not do it (unplugged, unusable state folder)
inline constexpr int kExitUsage = 2;   // bad command line

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string_view>;

bool isHelp(std::string_view a);

// A plain decimal number (no sign, no spaces) up to `max`.
std::optional<uint64_t> parseUnsigned(std::string_view s, uint64_t max);

// A positive decimal number of seconds, e.g. "0.5", at most `max`.
std::optional<double> parseSeconds(std::string_view s, double max);

// Options of the form "--name VALUE" or "--name=VALUE"; returns the value
// and advances i, or nothing when args[i] is not that option.
std::optional<std::string_view> optionValue(const Args& args, size_t& i, std::string_view name);

} // namespace cidbox::cli
