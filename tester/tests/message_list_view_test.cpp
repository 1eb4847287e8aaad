// SPDX-License-Identifier: MIT
// LBMsg's list view lays its rows out itself (one height, as wide as the
// list): side by side with a QListView that lays out the same lines in the
// same delegate, every row must be in the same place, scroll to the same
// place, move the same way on the keys and the mouse, and draw the same.
#include "widgets/control_pictures_delegate.h"
#include "widgets/message_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <string>
#include <vector>

namespace tester::test {
namespace {

constexpr QSize kListSize{314, 282};

QStringList someLines(int count)
{
    QStringList lines;
    for (int k = 0; k < count; ++k)
        lines << QStringLiteral("线%1:来电号码:139%2").arg(k % 16).arg(k, 8, 10, QLatin1Char('0'));
    return lines;
}

// The two views, set up as LBMsg is: no frame, one font, no horizontal
// scroll bar, one line selectable at a time.
class SideBySide {
public:
    explicit SideBySide(int lines) : model_(someLines(lines))
    {
        for (QListView* view : views()) {
            view->setFrameShape(QFrame::NoFrame);
            view->setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
            view->setItemDelegate(new ControlPicturesDelegate(view));
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->resize(kListSize);
        }
        reference_.setUniformItemSizes(true);
        reference_.setSelectionMode(QAbstractItemView::SingleSelection);
        reference_.setModel(&model_);
        list_.replaceLines(someLines(lines));
        for (QListView* view : views())
            view->show();
        settle();
    }

    std::vector<QListView*> views() { return {&list_, &reference_}; }
    MessageList& list() { return list_; }
    QListView& reference() { return reference_; }
    int count() const { return model_.rowCount(); }

    static void settle()
    {
        for (int k = 0; k < 3; ++k)
            QApplication::processEvents();
    }

    // Sets the scroll bar of both to value.
    void scrollBoth(int value)
    {
        for (QListView* view : views())
            view->verticalScrollBar()->setValue(value);
        settle();
    }

    void selectBoth(int row)
    {
        list_.setCurrentIndex(list_.model()->index(row, 0));
        reference_.setCurrentIndex(model_.index(row, 0));
        settle();
    }

private:
    QStringListModel model_;
    QListView reference_;
    MessageList list_;
};

std::string where(int lines, const char* what, int a = -1, int b = -1)
{
    return std::to_string(lines) + " lines, " + what + " " + std::to_string(a) + " " +
           std::to_string(b);
}

const std::vector<int> kLineCounts{1, 10, 16, 17, 18, 60, 399};

TEST(MessageListView, RowsAndScrollBarAsAListViewLaysThemOut)
{
    for (const int lines : kLineCounts) {
        SideBySide views(lines);
        MessageList& list = views.list();
        QListView& reference = views.reference();
        const QScrollBar* bar = list.verticalScrollBar();
        const QScrollBar* referenceBar = reference.verticalScrollBar();
        EXPECT_EQ(bar->maximum(), referenceBar->maximum()) << where(lines, "maximum");
        EXPECT_EQ(bar->pageStep(), referenceBar->pageStep()) << where(lines, "page step");
        EXPECT_EQ(bar->isVisible(), referenceBar->isVisible()) << where(lines, "bar shown");
        EXPECT_EQ(list.viewport()->size(), reference.viewport()->size())
            << where(lines, "viewport");
        for (const int value : {0, 1, referenceBar->maximum()}) {
            views.scrollBoth(value);
            for (const int row : {0, 1, lines / 2, lines - 1}) {
                EXPECT_EQ(list.visualRect(list.model()->index(row, 0)),
                          reference.visualRect(reference.model()->index(row, 0)))
                    << where(lines, "row at value", row, value);
            }
            for (const int y : {0, 1, 16, 17, 18, 140, 270, 281}) {
                for (const int x : {0, 150, kListSize.width() - 1}) {
                    EXPECT_EQ(list.indexAt({x, y}).row(), reference.indexAt({x, y}).row())
                        << where(lines, "index at x y", x, y) << " value " << value;
                }
            }
        }
    }
}

TEST(MessageListView, ScrollsToARowAsAListViewDoes)
{
    const std::vector<QAbstractItemView::ScrollHint> hints{
        QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
        QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter};
    for (const int lines : kLineCounts) {
        SideBySide views(lines);
        const int maximum = views.reference().verticalScrollBar()->maximum();
        for (const int from : {0, maximum / 2, maximum}) {
            for (const int row : {0, 3, 16, lines / 2, lines - 2, lines - 1}) {
                if (row < 0 || row >= lines)
                    continue;
                for (const QAbstractItemView::ScrollHint hint : hints) {
                    views.scrollBoth(from);
                    views.list().scrollTo(views.list().model()->index(row, 0), hint);
                    views.reference().scrollTo(views.reference().model()->index(row, 0), hint);
                    EXPECT_EQ(views.list().verticalScrollBar()->value(),
                              views.reference().verticalScrollBar()->value())
                        << where(lines, "from value to row", from, row) << " hint " << hint;
                }
            }
        }
    }
}

TEST(MessageListView, KeysMoveAndScrollAsInAListView)
{
    const std::vector<Qt::Key> keys{Qt::Key_Down, Qt::Key_Up,   Qt::Key_PageDown, Qt::Key_PageUp,
                                    Qt::Key_End,  Qt::Key_Home, Qt::Key_Left,     Qt::Key_Right};
    for (const int lines : kLineCounts) {
        for (const int start : {0, 1, 15, lines / 2, lines - 2, lines - 1}) {
            if (start < 0 || start >= lines)
                continue;
            for (const Qt::Key key : keys) {
                SideBySide views(lines);
                views.selectBoth(start);
                for (QListView* view : views.views())
                    QTest::keyClick(view, key);
                SideBySide::settle();
                EXPECT_EQ(views.list().currentIndex().row(), views.reference().currentIndex().row())
                    << where(lines, "from row, key", start, key);
                EXPECT_EQ(views.list().verticalScrollBar()->value(),
                          views.reference().verticalScrollBar()->value())
                    << where(lines, "scroll bar from row, key", start, key);
                EXPECT_EQ(views.list().selectionModel()->selectedIndexes().size(),
                          views.reference().selectionModel()->selectedIndexes().size())
                    << where(lines, "selected from row, key", start, key);
            }
        }
    }
}

TEST(MessageListView, AClickSelectsTheRowUnderIt)
{
    for (const int lines : {10, 60}) {
        SideBySide views(lines);
        views.scrollBoth(lines > 16 ? 3 : 0);
        for (const int y : {2, 40, 150, 200, 279}) {
            for (QListView* view : views.views())
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, y));
            SideBySide::settle();
            EXPECT_EQ(views.list().currentIndex().row(), views.reference().currentIndex().row())
                << where(lines, "click at y", y);
            const QModelIndexList selected = views.list().selectionModel()->selectedIndexes();
            const QModelIndexList referenceSelected =
                views.reference().selectionModel()->selectedIndexes();
            ASSERT_EQ(selected.size(), referenceSelected.size()) << where(lines, "click at y", y);
            if (!selected.isEmpty()) {
                EXPECT_EQ(selected.first().row(), referenceSelected.first().row());
            }
        }
    }
}

TEST(MessageListView, DrawsTheRowsAsAListViewDoes)
{
    struct Case {
        int lines;
        int value;    // the scroll bar's
        int selected; // -1: none
    };
    for (const Case c : std::vector<Case>{{10, 0, -1}, {10, 0, 4}, {60, 20, 30}, {399, 383, 398}}) {
        SideBySide views(c.lines);
        if (c.selected >= 0)
            views.selectBoth(c.selected);
        views.scrollBoth(c.value);
        const QImage drawn = views.list().grab().toImage();
        const QImage expected = views.reference().grab().toImage();
        EXPECT_EQ(drawn, expected) << where(c.lines, "value, selected", c.value, c.selected);
    }
}

} // namespace
} // namespace tester::test
