// SPDX-License-Identifier: MIT
#include "args.h"

#include <charconv>
#include <cmath>

namespace cidbox::cli {

// Both parsers take the whole string or return nothing, leaving the error message to the caller.
std::optional<uint64_t> parseUnsigned(std::string_view s, uint64_t max)
{
    // Nineteen digits stay below 2^64 (about 1.8e19), so v cannot wrap before the comparison with
    // max.
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max)
        return std::nullopt;
    return v;
}

std::optional<double> parseSeconds(std::string_view s, double max)
{
    if (s.empty() || s.size() > 32)
        return std::nullopt;
    // Keeps out forms from_chars would accept, such as "1e3", "inf" or "-1".
    for (char c : s)
        if ((c < '0' || c > '9') && c != '.')
            return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v <= 0 || v > max)
        return std::nullopt;
    return v;
}

} // namespace cidbox::cli
