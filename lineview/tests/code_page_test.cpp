// SPDX-License-Identifier: MIT
// The decoder of the box's bytes. That the locale leaves them alone is in the
// table of form1_logic_test.
#include "code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace lineview {
namespace {

TEST(CodePageDecoder, UnknownCodesetKeepsAscii)
{
    CodePageDecoder decoder("NO-SUCH-CODESET");
    EXPECT_EQ(decoder.toUtf8("12\x80"), "12\uFFFD");
}

TEST(CodePageDecoder, EveryByteOfABrokenRunIsMarked)
{
    CodePageDecoder decoder(kBoxCodeset);
    EXPECT_EQ(decoder.toUtf8("\xFF\xFF"
                             "1\xC4\xFA"),
              "\uFFFD\uFFFD"
              "1您");
}

} // namespace
} // namespace lineview
