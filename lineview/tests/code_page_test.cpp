// The codeset the numbers are read in follows the locale the program runs in.
#include "code_page.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace lineview {
namespace {

struct LocaleCase {
    const char *locale;
    const char *codeset;
    std::string bytes;
    std::string shown;
};

void PrintTo(const LocaleCase &c, std::ostream *os) { *os << c.locale; }

class SystemCodeset : public ::testing::TestWithParam<LocaleCase> {
protected:
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(SystemCodeset, DecodesTheLocalesBytes)
{
    const LocaleCase &c = GetParam();
    if (!std::setlocale(LC_ALL, c.locale))
        GTEST_SKIP() << "locale " << c.locale << " is not generated (scripts/setup-debian.sh)";
    EXPECT_EQ(systemCodeset(), c.codeset);
    CodePageDecoder decoder(systemCodeset());
    EXPECT_EQ(decoder.toUtf8(c.bytes), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SystemCodeset,
    ::testing::Values(LocaleCase{"zh_CN.GB2312", "GB2312", "\xC4\xFA" "123", "您123"},
                      LocaleCase{"zh_CN.UTF-8", "UTF-8", "\xE6\x82\xA8" "123", "您123"},
                      LocaleCase{"C", "ANSI_X3.4-1968", "\xC4" "123", "\uFFFD" "123"}));

TEST(CodePageDecoder, UnknownCodesetKeepsAscii)
{
    CodePageDecoder decoder("NO-SUCH-CODESET");
    EXPECT_EQ(decoder.toUtf8("12\x80"), "12\uFFFD");
}

TEST(CodePageDecoder, EveryByteOfABrokenRunIsMarked)
{
    CodePageDecoder decoder("GB2312");
    EXPECT_EQ(decoder.toUtf8("\xFF\xFF" "1\xC4\xFA"), "\uFFFD\uFFFD" "1您");
}

} // namespace
} // namespace lineview
