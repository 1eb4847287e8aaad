// SPDX-License-Identifier: MIT
// The box's number bytes as text: GB2312 characters, the GBK and GB18030
// characters beyond it, and broken sequences, each of which shows as
// U+FFFD without taking the digits behind it along.
#include "poll/gb_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tester::test {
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
    {"FourByteCharacter",
     "1\x81\x30\x81\x30"
     "2",
     "1\u0080"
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
    // A lead byte and a digit may begin a four-byte code: when fewer than
    // four bytes are left, the digits are digits all the same.
    {"FourByteStartBeforeTheLastDigit",
     "12\xA1\x30"
     "8",
     "12\uFFFD08"},
    {"FourByteStartAtTheEnd", "12\x81\x30", "12\uFFFD0"},
    {"FourByteStartOfThreeAtTheEnd", "12\x81\x30\x81", "12\uFFFD0\uFFFD"},
    {"FourByteStartBeforeTwoDigits",
     "\x81\x30"
     "39",
     "\uFFFD039"},
};

class GbDecoderCase : public testing::TestWithParam<DecodeCase> {};

TEST_P(GbDecoderCase, ShowsEveryCharacterAndMarksEachBrokenByte)
{
    const DecodeCase& c = GetParam();
    GbDecoder decoder;
    EXPECT_EQ(decoder.decode(c.bytes.data(), c.bytes.size()).toStdString(), c.text);
    // The descriptor starts afresh for each number.
    EXPECT_EQ(decoder.decode("7", 1).toStdString(), "7");
}

INSTANTIATE_TEST_SUITE_P(Bytes, GbDecoderCase, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace tester::test
