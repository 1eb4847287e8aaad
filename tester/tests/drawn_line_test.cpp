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

} // namespace
} // namespace tester::test
