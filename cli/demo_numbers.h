// SPDX-License-Identifier: MIT
// Plausible calling numbers for `cidbox sim demo`: mobile numbers, city
// numbers with their area code, now and then a withheld one.
#pragma once

#include <random>
#include <string>

namespace cidbox::cli {

std::string demoNumber(std::mt19937& rng);

} // namespace cidbox::cli
