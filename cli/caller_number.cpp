// SPDX-License-Identifier: MIT
#include "caller_number.h"

#include "cidbox.h"

#include <string>

namespace cidbox::cli {

// Returns the first problem found as text to show, or an empty string for a usable number.
std::string callerNumberProblem(std::string_view number)
{
    if (number.empty())
        return "the number is empty";
    if (number.size() > CIDBOX_NUMBER_MAX)
        return "the number has " + std::to_string(number.size()) +
               " characters; a caller-ID number has at most " + std::to_string(CIDBOX_NUMBER_MAX);
    // Accepted before the loop, which would refuse them as letters.
    if (number == "P" || number == "O")
        return {};
    bool digit = false;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            continue;
        }
        if (c == '*' || c == '#')
            continue;
        // Only in first place: "+49" passes, "4+9" does not.
        if (c == '+' && i == 0)
            continue;
        return "the number may hold only digits, * and #, a leading +, or be P or O alone";
    }
    // Reached by strings such as "+" or "*#", whose characters are all allowed.
    if (!digit)
        return "the number holds no digit";
    return {};
}

} // namespace cidbox::cli
