// SPDX-License-Identifier: MIT
// Control characters of a list line made visible for drawing.
#include "widgets/control_pictures_delegate.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace tester::test {
namespace {

// Runs withControlPictures over a table of lines and compares the whole result, so a character
// changed by mistake fails a case as surely as one missed. The table holds three kinds: characters
// with a picture of their own, such as line feed to U+240A; direction and C1 controls, which
// become U+FFFD; and characters that must stay as they are.
struct PictureCase {
    // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in a
    // failure instead of the bytes of the struct.
    friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
    // Also the end of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    QString text;
    QString drawn;
};

class ControlPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ControlPictures, EachControlCharacterBecomesItsPicture)
{
    EXPECT_EQ(withControlPictures(GetParam().text), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ControlPictures,
    ::testing::Values(
        PictureCase{"PlainLineUnchanged", QStringLiteral("线1:来电号码:12345678"),
                    QStringLiteral("线1:来电号码:12345678")},
        PictureCase{"LineFeed", QStringLiteral("56\n78"), QStringLiteral("56\u240A78")},
        PictureCase{"CarriageReturnAndTab", QStringLiteral("1\r2\t3"),
                    QStringLiteral("1\u240D2\u24093")},
        PictureCase{"NulAndEscape", QString(QChar(0)) + QStringLiteral("9\x1B"),
                    QStringLiteral("\u24009\u241B")},
        PictureCase{"Delete",
                    QStringLiteral("5\x7F"
                                   "5"),
                    QStringLiteral("5\u24215")},
        PictureCase{"LineSeparator", QStringLiteral("1\u20282"), QStringLiteral("1\u24242")},
        PictureCase{"RightToLeftOverride", QStringLiteral("\u202E123"),
                    QStringLiteral("\uFFFD123")},
        PictureCase{"IsolatesAndMarks", QStringLiteral("1\u20672\u200F3\u061C4\u2069"),
                    QStringLiteral("1\uFFFD2\uFFFD3\uFFFD4\uFFFD")},
        PictureCase{"EmbeddingsAndPop", QStringLiteral("\u202A1\u202B2\u202C\u202D"),
                    QStringLiteral("\uFFFD1\uFFFD2\uFFFD\uFFFD")},
        PictureCase{"C1Controls", QStringLiteral("5\u00856\u009F7"),
                    QStringLiteral("5\uFFFD6\uFFFD7")},
        // Space, the Han characters, letters of other scripts and the
        // joiners are not control characters.
        PictureCase{"HebrewLetterStays", QStringLiteral("\u05D012"), QStringLiteral("\u05D012")},
        PictureCase{"ZeroWidthJoinerStays", QStringLiteral("1\u200D2"), QStringLiteral("1\u200D2")},
        PictureCase{"NoBreakSpaceStays", QStringLiteral("1\u00A02"), QStringLiteral("1\u00A02")},
        PictureCase{"SpaceStays", QStringLiteral("1 2"), QStringLiteral("1 2")}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tester::test
