// SPDX-License-Identifier: MIT
// The decoder of the box's bytes. That the locale leaves them alone is in the
// table of form1_logic_test.
#include "code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace lineview {
namespace {

// With a codeset name iconv does not know, the decoder must still work: ASCII bytes pass through
// and the byte 0x80 becomes one U+FFFD, so the digits of a number stay readable.
TEST(CodePageDecoder, UnknownCodesetKeepsAscii)
{
    CodePageDecoder decoder("NO-SUCH-CODESET");
    EXPECT_EQ(decoder.toUtf8("12\x80"), "12\uFFFD");
}

TEST(CodePageDecoder, EveryByteOfABrokenRunIsMarked)
{
    CodePageDecoder decoder(kBoxCodeset);
    // Two bad bytes must give two marks, not one for the run, and decoding must pick up again
    // right behind them: the 1 and the two-byte character C4 FA come out whole. The literal is
    // split because a hex escape takes every hex digit that follows, so "\xFF1" would be read as
    // one escape.
    EXPECT_EQ(decoder.toUtf8("\xFF\xFF"
                             "1\xC4\xFA"),
              "\uFFFD\uFFFD"
              "1您");
}

// GB18030's four-byte codes reach every character. One that would lay the
// rest of the number out otherwise is marked; any other shows as it is.
struct FourByteCase {
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in its
    // messages instead of a dump of the struct.
    friend void PrintTo(const FourByteCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string bytes;
    std::string shown;
};

// Carries no state; it ties the parameter type to the tests, and each case builds its own decoder.
class FourByteCodes : public ::testing::TestWithParam<FourByteCase> {};

TEST_P(FourByteCodes, DigitsShowInTheOrderTheBoxSentThem)
{
    CodePageDecoder decoder(kBoxCodeset);
    EXPECT_EQ(decoder.toUtf8(GetParam().bytes), GetParam().shown);
}

// A four-byte code counts as a mixed-radix number: the last byte steps by 1 from 0x30, the third
// by 10 from 0x81, the second by 1260 from 0x30. So 81 30 81 35 is offset 5 from U+0080, which is
// U+0085. From 90 30 81 30 on, the offset counts from U+10000: 90 31 CF 38 is 1260 + 780 + 8 =
// 2048, giving U+10800. FirstOfTheBlocks (U+0590) and DevanagariAfterTheBlocksStays (U+0900) pin
// both edges of a marked range; moving either edge by one character breaks a case. The case names
// become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(CodePageDecoder, FourByteCodes,
                         ::testing::Values(
                             // U+202E would show 123 as 321.
                             FourByteCase{"RightToLeftOverride",
                                          "\x81\x36\xA7\x31"
                                          "123",
                                          "\uFFFD123"},
                             FourByteCase{"RightToLeftIsolateInside",
                                          "12\x81\x36\xAC\x32"
                                          "34",
                                          "12\uFFFD34"},
                             FourByteCase{"RightToLeftMark", "1\x81\x36\xA5\x31", "1\uFFFD"},
                             FourByteCase{"ArabicLetterMark",
                                          "\x81\x31\x82\x38"
                                          "5",
                                          "\uFFFD5"},
                             FourByteCase{"NextLineControl",
                                          "56\x81\x30\x81\x35"
                                          "78",
                                          "56\uFFFD78"},
                             FourByteCase{"LineSeparator",
                                          "5\x81\x36\xA6\x35"
                                          "6",
                                          "5\uFFFD6"},
                             // A right-to-left letter would swap the digit
                             // groups after it.
                             FourByteCase{"HebrewLetter",
                                          "\x81\x30\xF9\x32"
                                          "12 34",
                                          "\uFFFD12 34"},
                             FourByteCase{"ArabicLetter",
                                          "12\x81\x31\x83\x39"
                                          "34",
                                          "12\uFFFD34"},
                             FourByteCase{"ArabicIndicDigit",
                                          "\x81\x31\x89\x37"
                                          "5",
                                          "\uFFFD5"},
                             FourByteCase{"ArabicPresentationForm",
                                          "\x84\x31\x89\x39"
                                          "7",
                                          "\uFFFD7"},
                             FourByteCase{"HistoricRightToLeftScript",
                                          "\x90\x31\xCF\x38"
                                          "8",
                                          "\uFFFD8"},
                             FourByteCase{"FirstOfTheBlocks",
                                          "\x81\x30\xF2\x38"
                                          "1",
                                          "\uFFFD1"},
                             FourByteCase{"DevanagariAfterTheBlocksStays",
                                          "\x81\x31\xCC\x38"
                                          "1",
                                          "\u0900"
                                          "1"},
                             FourByteCase{"OtherCharacterStays",
                                          "\x94\x39\xFC\x36"
                                          "9",
                                          "\U0001F600"
                                          "9"},
                             FourByteCase{"Gb2312Stays",
                                          "\xB2\xE2\xCA\xD4"
                                          "123",
                                          "测试123"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A control character shows as its picture: a tab or a line feed in the
// one-line text box would otherwise push the rest of the number out of
// sight, or show as a space inside it.
class ControlCharacters : public ::testing::TestWithParam<FourByteCase> {};

// Borrows FourByteCase for its name, input and expected text, although the control characters here
// are single bytes. Expected values compare the whole string, so a picture that swallowed or moved
// a neighbouring digit would fail as well.
TEST_P(ControlCharacters, ShowAsTheirPictures)
{
    CodePageDecoder decoder(kBoxCodeset);
    EXPECT_EQ(decoder.toUtf8(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(CodePageDecoder, ControlCharacters,
                         ::testing::Values(FourByteCase{"Tabs", "139\t\t\t\t\t12345",
                                                        "139\u2409\u2409\u2409\u2409\u240912345"},
                                           FourByteCase{"LineFeed", "139\n1234", "139\u240A1234"},
                                           FourByteCase{"CarriageReturn", "1\r2", "1\u240D2"},
                                           FourByteCase{"StartOfHeading",
                                                        "1\x01"
                                                        "2",
                                                        "1\u24012"},
                                           FourByteCase{"Escape",
                                                        "1\x1B"
                                                        "2",
                                                        "1\u241B2"},
                                           FourByteCase{"UnitSeparator",
                                                        "1\x1F"
                                                        "2",
                                                        "1\u241F2"},
                                           FourByteCase{"Delete",
                                                        "1\x7F"
                                                        "2",
                                                        "1\u24212"},
                                           FourByteCase{"SpaceStays", "1 2", "1 2"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace lineview
