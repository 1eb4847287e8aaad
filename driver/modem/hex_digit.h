// SPDX-License-Identifier: MIT
// The value of one hex digit, as the modems print packets and as the debug
// capture escapes bytes.
#pragma once

namespace cidbox::modem {

// 0 to 15, or -1 for a character that is no hex digit (either case).
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace cidbox::modem
