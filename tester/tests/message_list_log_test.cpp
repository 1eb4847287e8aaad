// SPDX-License-Identifier: MIT
// The poll tick writing into LBMsg's list view (offscreen): what the user
// sees of selection and scrolling after number and error lines, and what the
// accessibility bridge is told.
#include "fake_box.h"
#include "poll_tick.h"
#include "widgets/message_list.h"
#include "widgets/message_list_log.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QScrollBar>

#include <algorithm>

#include <memory>
#include <string>

namespace tester::test {
namespace {

class MessageListLogTest : public testing::Test {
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
        QStringList initial;
        for (int k = 0; k < lines; ++k)
            initial << QStringLiteral("initial %1").arg(k);
        list_.replaceLines(initial);
        QApplication::processEvents();
    }

    // Runs one tick per round, letting the list lay itself out in between
    // as the event loop would.
    void runTicks(std::vector<Round> rounds)
    {
        const std::size_t ticks = rounds.size();
        std::string trace;
        FakeBox box(std::move(rounds), trace);
        MessageListLog log(&list_);
        PollTick poll(box, log, [] { return QStringLiteral("14:03:27"); });
        int32_t lineCount = 0;
        for (std::size_t k = 0; k < ticks; ++k) {
            poll.run(lineCount);
            QApplication::processEvents();
        }
    }

    bool fullyInView(int row)
    {
        const QRect rect = list_.rowRect(row);
        return rect.isValid() && list_.viewport()->rect().contains(rect);
    }

    // The rows selected.
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : list_.selectionModel()->selectedIndexes())
            rows.push_back(index.row());
        return rows;
    }

    MessageList list_;
};

Round numbersOnEveryLine(int32_t count, int first)
{
    Round round{count, {}, false};
    for (int32_t i = 0; i < count; ++i)
        round.answers[i] = number(std::to_string(first + i));
    return round;
}

TEST_F(MessageListLogTest, NumberLineIsSelectedAndScrolledIntoView)
{
    runTicks({numbersOnEveryLine(16, 100),
              numbersOnEveryLine(16, 200),
              numbersOnEveryLine(16, 300),
              {4, {{3, number("13912345678")}}}});

    ASSERT_EQ(list_.count(), 7 + 49);
    const int last = list_.count() - 1;
    EXPECT_EQ(list_.line(last), QStringLiteral("线3:来电号码:13912345678"));
    EXPECT_EQ(list_.currentRow(), last);
    EXPECT_EQ(selectedRows(), std::vector<int>{last});
    EXPECT_GT(list_.verticalScrollBar()->value(), 0); // the list did have to scroll
    EXPECT_TRUE(fullyInView(last));
}

TEST_F(MessageListLogTest, ErrorLineLeavesTheSelectionOnTheLastNumber)
{
    runTicks({numbersOnEveryLine(16, 100), {4, {{0, number("555")}, {1, boxError()}}}});
    const int numberRow = list_.count() - 2;
    EXPECT_EQ(list_.line(numberRow), QStringLiteral("线0:来电号码:555"));
    EXPECT_EQ(list_.line(numberRow + 1), QStringLiteral("线1CID:系统错误14:03:27"));
    EXPECT_EQ(list_.currentRow(), numberRow);
    EXPECT_EQ(selectedRows(), std::vector<int>{numberRow}); // the error line did not select
    EXPECT_TRUE(fullyInView(numberRow));                    // the number line scrolled it into view
}

TEST_F(MessageListLogTest, ErrorLineAfterScrollingAwayDoesNotScroll)
{
    // The user scrolls back to the top after the numbers arrived; a box
    // error at the next tick must leave the view where the user put it.
    runTicks({numbersOnEveryLine(16, 100)});
    list_.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const int selected = list_.currentRow();

    runTicks({{1, {{0, boxError()}}}});
    EXPECT_EQ(list_.line(list_.count() - 1), QStringLiteral("线0CID:系统错误14:03:27"));
    EXPECT_EQ(list_.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list_.currentRow(), selected);
}

TEST_F(MessageListLogTest, FullListIsEmptiedAndTheNewNumberSelected)
{
    fill(400);
    list_.selectRow(399);
    runTicks({{1, {{0, number("8888")}}}});
    ASSERT_EQ(list_.count(), 1);
    EXPECT_EQ(list_.line(0), QStringLiteral("线0:来电号码:8888"));
    EXPECT_EQ(list_.currentRow(), 0);
    EXPECT_EQ(list_.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(fullyInView(0));
}

TEST_F(MessageListLogTest, FullListIsEmptiedBeforeAnErrorLineWhichIsNotSelected)
{
    fill(400);
    list_.selectRow(399);
    runTicks({{1, {{0, boxError()}}}});
    ASSERT_EQ(list_.count(), 1);
    EXPECT_EQ(list_.line(0), QStringLiteral("线0CID:系统错误14:03:27"));
    EXPECT_TRUE(selectedRows().empty());
}

// The lines of a tick go into the list together when it ends: also when a
// box error or an exception ends it early, and never twice.
TEST_F(MessageListLogTest, LinesOfATickShowWhenItEndsEarly)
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
            EXPECT_EQ(list_.line(7 + k), c.tail[k]) << c.name;
        EXPECT_EQ(list_.currentRow(), list_.count() - 1 - c.selectedFromEnd) << c.name;
        EXPECT_TRUE(fullyInView(list_.currentRow())) << c.name;
    }
}

// A tick that empties the full list hides its scroll bar and moves it back
// to the top. Those notices of the list's scroll bar (and of the box Qt keeps
// it in) are kept off the accessibility bus; every other notice goes on: the
// list's selection and focus, and any other scroll bar's.
TEST_F(MessageListLogTest, ScrollBarNoticesAreQuietOthersAreNot)
{
    fill(399);
    list_.selectRow(398);
    QApplication::processEvents();
    QScrollBar* bar = list_.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    runTicks({numbersOnEveryLine(16, 100)}); // 400 lines: emptied, then 15
    ASSERT_EQ(list_.count(), 15);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);

    QScrollBar other(Qt::Vertical);
    QWidget plain;
    struct Case {
        QObject* object;
        QAccessible::Event type;
        bool quiet;
    };
    const std::vector<Case> cases{
        {bar, QAccessible::ObjectHide, true},
        {bar, QAccessible::ObjectShow, true},
        {bar, QAccessible::ValueChanged, true},
        {bar->parentWidget(), QAccessible::ObjectHide, true},
        {bar->parentWidget(), QAccessible::ObjectShow, true},
        {bar, QAccessible::Focus, false},
        {&list_, QAccessible::SelectionAdd, false},
        {&list_, QAccessible::SelectionRemove, false},
        {&list_, QAccessible::Focus, false},
        {&list_, QAccessible::ObjectHide, false},
        {list_.viewport(), QAccessible::ObjectShow, false},
        {&other, QAccessible::ObjectHide, false},
        {&other, QAccessible::ValueChanged, false},
        {&plain, QAccessible::ObjectHide, false},
    };
    for (const Case& c : cases) {
        // A value change has its own event class (Qt asserts so).
        const std::unique_ptr<QAccessibleEvent> event =
            c.type == QAccessible::ValueChanged
                ? std::make_unique<QAccessibleValueChangeEvent>(c.object, QVariant(5))
                : std::make_unique<QAccessibleEvent>(c.object, c.type);
        EXPECT_EQ(isQuietNotice(*event), c.quiet)
            << c.object->metaObject()->className() << " " << c.type;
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
