// SPDX-License-Identifier: MIT
// The poll tick writing into a real QListWidget (offscreen): what the user
// sees of selection and scrolling after number and error lines.
#include "fake_box.h"
#include "list_widget_log.h"
#include "poll_tick.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>

#include <memory>
#include <string>

namespace tester::test {
namespace {

class ListWidgetLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        list_.setObjectName(QStringLiteral("LBMsg"));
        list_.resize(314, 282);
        list_.show();
        fill(7);
    }

    void fill(int lines)
    {
        list_.clear();
        for (int k = 0; k < lines; ++k)
            list_.addItem(QStringLiteral("initial %1").arg(k));
        QApplication::processEvents();
    }

    // Runs one tick per round, letting the list lay itself out in between
    // as the event loop would.
    void runTicks(std::vector<Round> rounds)
    {
        const std::size_t ticks = rounds.size();
        std::string trace;
        FakeBox box(std::move(rounds), trace);
        ListWidgetLog log(&list_);
        PollTick poll(box, log, [] { return QStringLiteral("14:03:27"); });
        int32_t lineCount = 0;
        for (std::size_t k = 0; k < ticks; ++k) {
            poll.run(lineCount);
            QApplication::processEvents();
        }
    }

    bool fullyInView(int row)
    {
        QListWidgetItem* item = list_.item(row);
        return item && list_.viewport()->rect().contains(list_.visualItemRect(item));
    }

    QListWidget list_;
};

Round numbersOnEveryLine(int32_t count, int first)
{
    Round round{count, {}, false};
    for (int32_t i = 0; i < count; ++i)
        round.answers[i] = number(std::to_string(first + i));
    return round;
}

TEST_F(ListWidgetLogTest, NumberLineIsSelectedAndScrolledIntoView)
{
    runTicks({numbersOnEveryLine(16, 100),
              numbersOnEveryLine(16, 200),
              numbersOnEveryLine(16, 300),
              {4, {{3, number("13912345678")}}}});

    ASSERT_EQ(list_.count(), 7 + 49);
    const int last = list_.count() - 1;
    EXPECT_EQ(list_.item(last)->text(), QStringLiteral("线3:来电号码:13912345678"));
    EXPECT_EQ(list_.currentRow(), last);
    ASSERT_EQ(list_.selectedItems().size(), 1);
    EXPECT_EQ(list_.selectedItems().front(), list_.item(last));
    EXPECT_GT(list_.verticalScrollBar()->value(), 0); // the list did have to scroll
    EXPECT_TRUE(fullyInView(last));
}

TEST_F(ListWidgetLogTest, ErrorLineLeavesTheSelectionOnTheLastNumber)
{
    runTicks({numbersOnEveryLine(16, 100), {4, {{0, number("555")}, {1, boxError()}}}});
    const int numberRow = list_.count() - 2;
    EXPECT_EQ(list_.item(numberRow)->text(), QStringLiteral("线0:来电号码:555"));
    EXPECT_EQ(list_.item(numberRow + 1)->text(), QStringLiteral("线1CID:系统错误14:03:27"));
    EXPECT_EQ(list_.currentRow(), numberRow);
    ASSERT_EQ(list_.selectedItems().size(), 1);
    EXPECT_EQ(list_.selectedItems().front(), list_.item(numberRow));
    EXPECT_TRUE(fullyInView(numberRow)); // the number line scrolled it into view ...
    EXPECT_FALSE(list_.item(numberRow + 1)->isSelected()); // ... the error line did not select
}

TEST_F(ListWidgetLogTest, ErrorLineAfterScrollingAwayDoesNotScroll)
{
    // The user scrolls back to the top after the numbers arrived; a box
    // error at the next tick must leave the view where the user put it.
    runTicks({numbersOnEveryLine(16, 100)});
    list_.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const int selected = list_.currentRow();

    runTicks({{1, {{0, boxError()}}}});
    EXPECT_EQ(list_.item(list_.count() - 1)->text(), QStringLiteral("线0CID:系统错误14:03:27"));
    EXPECT_EQ(list_.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list_.currentRow(), selected);
}

TEST_F(ListWidgetLogTest, FullListIsEmptiedAndTheNewNumberSelected)
{
    fill(400);
    list_.setCurrentRow(399);
    runTicks({{1, {{0, number("8888")}}}});
    ASSERT_EQ(list_.count(), 1);
    EXPECT_EQ(list_.item(0)->text(), QStringLiteral("线0:来电号码:8888"));
    EXPECT_EQ(list_.currentRow(), 0);
    EXPECT_EQ(list_.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(fullyInView(0));
}

TEST_F(ListWidgetLogTest, FullListIsEmptiedBeforeAnErrorLineWhichIsNotSelected)
{
    fill(400);
    list_.setCurrentRow(399);
    runTicks({{1, {{0, boxError()}}}});
    ASSERT_EQ(list_.count(), 1);
    EXPECT_EQ(list_.item(0)->text(), QStringLiteral("线0CID:系统错误14:03:27"));
    EXPECT_TRUE(list_.selectedItems().isEmpty());
}

// The lines of a tick go into the list together when it ends: also when a
// box error or an exception ends it early, and never twice.
TEST_F(ListWidgetLogTest, LinesOfATickShowWhenItEndsEarly)
{
    struct Case {
        const char* name;
        Round round;
        QStringList tail;    // the last lines of the list afterwards
        int selectedFromEnd; // the selected row, counted back from the end
    };
    const std::vector<Case> cases{
        {"box error",
         {4, {{0, number("11")}, {1, number("22")}, {2, boxError()}}},
         {QStringLiteral("线0:来电号码:11"), QStringLiteral("线1:来电号码:22"),
          QStringLiteral("线2CID:系统错误14:03:27")},
         1},
        {"exception",
         {4, {{0, number("33")}, {1, number("44")}, {2, throwing()}}},
         {QStringLiteral("线0:来电号码:33"), QStringLiteral("线1:来电号码:44")},
         0},
        {"all lines",
         numbersOnEveryLine(2, 55),
         {QStringLiteral("线0:来电号码:55"), QStringLiteral("线1:来电号码:56")},
         0},
    };
    for (const Case& c : cases) {
        fill(7);
        runTicks({c.round});
        ASSERT_EQ(list_.count(), 7 + c.tail.size()) << c.name;
        for (int k = 0; k < c.tail.size(); ++k)
            EXPECT_EQ(list_.item(7 + k)->text(), c.tail[k]) << c.name;
        EXPECT_EQ(list_.currentRow(), list_.count() - 1 - c.selectedFromEnd) << c.name;
        EXPECT_TRUE(fullyInView(list_.currentRow())) << c.name;
    }
}

} // namespace
} // namespace tester::test

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
