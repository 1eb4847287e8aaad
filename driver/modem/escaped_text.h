// SPDX-License-Identifier: MIT
// Bytes a modem printed as one line of plain text, and back: how the debug
// capture writes what was read, and how a capture kept as a test transcript
// is read again. Printable ASCII stays as it is; \r \n \t \\ are written so;
// every other byte is \xNN with exactly two hex digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cidbox::modem {

std::string escapeBytes(std::string_view bytes);
// Empty optional when TEXT holds a backslash that starts no escape above
// (also \0, read as a NUL byte).
std::optional<std::string> unescapeBytes(std::string_view text);

} // namespace cidbox::modem
