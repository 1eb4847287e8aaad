// SPDX-License-Identifier: MIT
// The box's number bytes as the number field shows them, as Test and
// lineview show them: GB2312, the GBK and GB18030 characters beyond it,
// broken sequences as one U+FFFD for each byte that starts nothing, the
// digits behind them kept, control characters as their pictures, and no
// character that would show the digits in another order.
#include "gb_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dial::test {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text; // UTF-8
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

const DecodeCase kDecodeCases[] = {
    {"Gb2312Characters",
     "\xB2\xE2\xCA\xD4"
     "123",
     "测试123"},
    {"FullWidthDigits", "\xA3\xB1\xA3\xB2", "１２"},
    {"GbkCharacter", "\x81\x40", "丂"},
    {"EuroSignOfGb18030", "\xA2\xE3", "€"},
    {"FourByteCharacter",
     "1\x81\x32\xCE\x39"
     "2",
     "1\u0E01"
     "2"},
    {"LeadByteAtTheEnd", "123\xB2", "123\uFFFD"},
    {"LeadByteBeforeDigits",
     "\xB2"
     "123",
     "\uFFFD123"},
    {"ByteThatStartsNothing",
     "\xFF"
     "12\x80"
     "3",
     "\uFFFD12\uFFFD3"},
    {"FourByteStartBeforeTheLastDigit",
     "12\xA1\x30"
     "8",
     "12\uFFFD08"},
    {"FourByteStartAtTheEnd", "12\x81\x30", "12\uFFFD0"},
    // A control character shows as its picture: tabs would push the rest of
    // the number out of the field, a line feed would show as a space.
    {"Tabs", "139\t\t\t\t\t12345", "139\u2409\u2409\u2409\u2409\u240912345"},
    {"LineFeed", "139\n1234", "139\u240A1234"},
    {"Escape",
     "1\x1B"
     "2",
     "1\u241B2"},
    {"Delete",
     "1\x7F"
     "2",
     "1\u24212"},
    // GB18030's four-byte codes reach characters that would lay the digits
    // out in another order: they show as U+FFFD.
    {"NextLineControl",
     "1\x81\x30\x81\x35"
     "2",
     "1\uFFFD"
     "2"},
    {"RightToLeftOverride",
     "1\x81\x36\xA7\x31"
     "234",
     "1\uFFFD"
     "234"},
    {"LineSeparator",
     "1\x81\x36\xA6\x35"
     "2",
     "1\uFFFD"
     "2"},
    {"HebrewLetter",
     "\x81\x30\xF9\x32"
     "12 34",
     "\uFFFD"
     "12 34"},
    {"HistoricRightToLeftScript",
     "\x90\x31\xCF\x38"
     "12",
     "\uFFFD"
     "12"},
};

class GbDecoderCase : public testing::TestWithParam<DecodeCase> {};

TEST_P(GbDecoderCase, ShowsTheNumberAsTestAndLineviewDo)
{
    const DecodeCase& c = GetParam();
    GbDecoder decoder;
    EXPECT_EQ(decoder.decode(c.bytes.c_str()).toStdString(), c.text);
    EXPECT_EQ(decoder.decode("7").toStdString(), "7"); // each text starts afresh
}

INSTANTIATE_TEST_SUITE_P(Bytes, GbDecoderCase, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace dial::test
