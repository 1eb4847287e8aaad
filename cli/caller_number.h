// SPDX-License-Identifier: MIT
// Which texts a caller-ID number can be. The box reports at most 15
// characters: digits, with '+' only in front (international form) and the
// keypad signs '*' and '#'; or the single letter P (private, the caller
// withheld the number) or O (out of area, unavailable), as caller-ID
// messages mark a number they cannot give.
#pragma once

#include <string>
#include <string_view>

namespace cidbox::cli {

// Empty when `number` is a valid caller-ID number, else why not.
std::string callerNumberProblem(std::string_view number);

} // namespace cidbox::cli
