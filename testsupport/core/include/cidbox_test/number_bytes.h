// SPDX-License-Identifier: MIT
// One table of the bytes a box may put into a number, and the text that
// every program keeps for them (Test's line, the number field of dial and
// lineview), under every locale: GB2312 characters, the GBK and GB18030
// characters beyond them, broken sequences as U+FFFD with the digits
// behind them kept. A control character stays in Test's line (its row draws
// the control's picture); the demos' one-line fields show the picture.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cidbox::test {

struct NumberBytes {
    const char* name;
    const char* script;          // the number as the scripted driver's `number` directive takes it
    const char* text;            // UTF-8, Test's line
    const char* field = nullptr; // UTF-8, the number field of dial and lineview, if not text
    const char* shownInField() const { return field ? field : text; }
    friend void PrintTo(const NumberBytes& c, std::ostream* os) { *os << c.name; }
};

// Each starts and ends with a character above code 32, so that Test's trim
// leaves it whole.
inline const std::vector<NumberBytes>& numberBytes()
{
    static const std::vector<NumberBytes> cases = {
        {"Gb2312Characters", "\\xB2\\xE2\\xCA\\xD4123", "测试123"},
        {"FullWidthDigits", "\\xA3\\xB1\\xA3\\xB2", "１２"},
        {"GbkCharacter", "1\\x81\\x402", "1丂2"},
        {"FourByteCharacter", "1\\x81\\x32\\xCE\\x392", "1\u0E012"},
        {"LeadByteAtTheEnd", "123\\xB2", "123\uFFFD"},
        {"LeadByteBeforeDigits", "\\xB2123", "\uFFFD123"},
        {"BytesThatStartNothing", "\\xFF12\\x803", "\uFFFD12\uFFFD3"},
        {"FourByteStartBeforeTheLastDigit", "12\\xA1\\x308", "12\uFFFD08"},
        {"FourByteStartAtTheEnd", "12\\x81\\x30", "12\uFFFD0"},
        {"LineFeedInside", "139\\x0a1234", "139\n1234", "139\u240A1234"},
        {"TabsInside", "139\\x09\\x09\\x09\\x09\\x0912345", "139\t\t\t\t\t12345",
         "139\u2409\u2409\u2409\u2409\u240912345"},
        {"EscapeInside", "139\\x1b1234",
         "139\x1b"
         "1234",
         "139\u241B1234"},
        {"DeleteInside", "139\\x7f1234",
         "139\x7f"
         "1234",
         "139\u24211234"},
    };
    return cases;
}

} // namespace cidbox::test
