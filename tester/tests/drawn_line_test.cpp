// SPDX-License-Identifier: MIT
// A list row draws its characters in the order they came: letters of a
// right-to-left script or bidirectional controls inside a number must not
// make its digits show in another order.
#include "widgets/control_pictures_delegate.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextLayout>

#include <string>

namespace tester::test {
namespace {

struct OrderCase {
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString line;
};

// The x of each digit of the drawn line, in the line's own order.
std::vector<qreal> digitPositions(const QString& line)
{
    const QString drawn = drawnLine(line);
    QTextLayout layout(drawn, QFont(QStringLiteral("DejaVu Sans"), 12));
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(10000);
    layout.endLayout();
    std::vector<qreal> xs;
    for (int i = 0; i < drawn.size(); ++i)
        if (drawn[i].isDigit())
            xs.push_back(row.cursorToX(i));
    return xs;
}

class DrawnLineOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DrawnLineOrder, DigitsShowLeftToRightInTheirOrder)
{
    const std::vector<qreal> xs = digitPositions(GetParam().line);
    ASSERT_GE(xs.size(), 4U);
    for (std::size_t k = 1; k < xs.size(); ++k)
        EXPECT_LT(xs[k - 1], xs[k]) << "digit " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DrawnLineOrder,
    ::testing::Values(
        OrderCase{"Plain", QStringLiteral("线0:来电号码:0123456789")},
        // Hebrew and Arabic letters: the groups around them would swap.
        OrderCase{"HebrewLetterBeforeGroups", QStringLiteral("线0:来电号码:\u05D012 34 56")},
        OrderCase{"ArabicLetterBetweenGroups", QStringLiteral("线0:来电号码:12\u0627 34-56")},
        OrderCase{"ArabicIndicDigits", QStringLiteral("线0:\u0661\u0662 34 56")},
        // Controls would reverse or reorder everything after them.
        OrderCase{"RightToLeftOverride", QStringLiteral("线0:来电号码:\u202E123456")},
        OrderCase{"RightToLeftIsolate", QStringLiteral("线0:\u206712 34\u2069 56")},
        OrderCase{"RightToLeftMarks", QStringLiteral("线0:12\u200F 34\u200F 56")}),
    [](const auto& param) { return std::string(param.param.name); });

struct OverrideCase {
    friend void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString line;
    bool overridden;
};

class DrawnLineOverride : public ::testing::TestWithParam<OverrideCase> {};

// The override is drawn only where the order could change: the row's face
// has no glyph for it, and each row holding one makes Qt load a fallback
// face for it. Without it the row is drawn as its pictures.
TEST_P(DrawnLineOverride, WrapsOnlyLinesThatCouldShowOutOfOrder)
{
    const QString pictures = withControlPictures(GetParam().line);
    const QString drawn = drawnLine(GetParam().line);
    if (GetParam().overridden)
        EXPECT_EQ(drawn, QChar(0x202D) + pictures + QChar(0x202C));
    else
        EXPECT_EQ(drawn, pictures);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DrawnLineOverride,
    ::testing::Values(
        OverrideCase{"Number", QStringLiteral("线0:来电号码:0123456789"), false},
        OverrideCase{"ErrorLine", QStringLiteral("线3CID:系统错误12:59:59 PM"), false},
        OverrideCase{"StartLine", QStringLiteral("-------------------------------------"), false},
        OverrideCase{"Empty", QString(), false},
        // Controls become pictures or U+FFFD, which keep the order.
        OverrideCase{"LineFeed", QStringLiteral("线0:来电号码:56\n78"), false},
        OverrideCase{"RightToLeftOverrideControl", QStringLiteral("线0:\u202E123"), false},
        OverrideCase{"HebrewLetter", QStringLiteral("线0:\u05D012 34"), true},
        OverrideCase{"ArabicLetter", QStringLiteral("线0:12\u0627 34"), true},
        OverrideCase{"ArabicIndicDigit", QStringLiteral("线0:\u0661"), true},
        // Outside the basic plane: a Cypriot syllable and an Adlam letter
        // (right to left), and a Han character of plane 2 (left to right).
        OverrideCase{"CypriotSyllable", QStringLiteral("线0:12\U00010800 34"), true},
        OverrideCase{"AdlamLetter", QStringLiteral("线0:\U0001E900 12"), true},
        OverrideCase{"HanPlaneTwo", QStringLiteral("线0:\U00020000 12"), false}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tester::test
