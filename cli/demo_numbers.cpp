// SPDX-License-Identifier: MIT
#include "demo_numbers.h"

#include <array>

namespace cidbox::cli {
namespace {

std::string digits(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> d(0, 9);
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + d(rng));
    return s;
}

} // namespace

std::string demoNumber(std::mt19937& rng)
{
    static constexpr std::array<const char*, 8> mobile = {"138", "139", "135", "186",
                                                          "159", "177", "150", "188"};
    static constexpr std::array<const char*, 6> city = {"010", "021", "020", "0755", "028", "0571"};
    const int kind = std::uniform_int_distribution<int>(0, 19)(rng);
    if (kind == 0)
        return "P";
    if (kind < 11)
        return mobile[std::uniform_int_distribution<size_t>(0, mobile.size() - 1)(rng)] +
               digits(rng, 8);
    const std::string area = city[std::uniform_int_distribution<size_t>(0, city.size() - 1)(rng)];
    // Three-digit area codes (010, 021, ...) are followed by 8 digits,
    // four-digit ones by 7 or 8; local numbers do not start with 0 or 1.
    const int rest = area.size() == 3 ? 8 : 7 + std::uniform_int_distribution<int>(0, 1)(rng);
    std::string local = digits(rng, rest);
    local[0] = static_cast<char>('2' + std::uniform_int_distribution<int>(0, 7)(rng));
    return area + local;
}

} // namespace cidbox::cli
