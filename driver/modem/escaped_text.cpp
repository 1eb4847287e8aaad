// SPDX-License-Identifier: MIT
#include "escaped_text.h"

#include "hex_digit.h"

namespace cidbox::modem {

// Turns raw bytes into one line of printable ASCII and back. What escapeBytes writes,
// unescapeBytes restores exactly, but the reader accepts more than the writer makes: \0 and \x41
// are read, yet those bytes are written as \x00 and A.
std::string escapeBytes(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, byte 0xE9 is negative; as unsigned it gives the digit indexes 14
        // and 9.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (u >= 0x20 && u < 0x7f) {
                out.push_back(c);
            } else {
                out += "\\x";
                out.push_back(digits[u >> 4]);
                out.push_back(digits[u & 15]);
            }
        }
    }
    return out;
}

std::optional<std::string> unescapeBytes(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // A backslash at the very end has nothing to escape, so the whole text is refused.
        if (++i >= text.size())
            return std::nullopt;
        switch (text[i]) {
        case 'r':
            out.push_back('\r');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case '0':
            out.push_back('\0');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case 'x': {
            // Exactly two digits are taken, so \x01A is byte 1 and then the letter A.
            const int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            // Stops on the second digit; the loop's own step moves past it.
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

} // namespace cidbox::modem
