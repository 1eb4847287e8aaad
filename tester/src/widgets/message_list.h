// SPDX-License-Identifier: MIT
// The list box LBMsg: a list view over its own lines (MessageListModel),
// with the few operations of a list box: the number of lines, a line's
// text, append, empty, and select a line (which scrolls it into view).
//
// Its rows are laid out as a list box's (UniformRows): one height, as wide
// as the list. QListView lays every row out again at each change of the
// lines, also when lines are only added at the end, and it moves its scroll
// bars in and out of the way there and then; here a change costs the same
// for any number of lines, and the scroll bar shows or hides when Qt's
// scroll area next looks at its range. It stays a QListView for everything
// else, and for assistive tools it is one: a list with a "list item" a line.
#pragma once

#include "message_list_model.h"
#include "uniform_rows.h"

#include <QListView>
#include <QStringList>
#include <QTimer>

class QAccessibleEvent;

namespace tester {

// The list's vertical scroll bar comes and goes, and moves, with the ticks
// that fill and empty the list. Telling the accessibility bus each time
// ("showing" on and off, a new value) took most of a tick's time with a
// screen reader listening, and no screen reader speaks of a list's scroll
// bar: those notices (of the scroll bar and of the box Qt keeps it in) are
// the quiet ones, which Test's accessibility handler drops. The scroll bar
// still answers with its state and value when asked, and every other notice
// (the rows, the selection, the focus, other scroll bars) goes on.
bool isQuietNotice(const QAccessibleEvent& event);

class MessageList final : public QListView {
public:
    explicit MessageList(QWidget* parent = nullptr);

    int count() const { return lines_->count(); }
    QString line(int row) const { return lines_->line(row); }
    void addLine(const QString& line) { lines_->append(QStringList{line}); }
    void addLines(const QStringList& lines) { lines_->append(lines); }
    // Empties the list and then appends lines, as one change.
    void replaceLines(const QStringList& lines = {}) { lines_->replace(lines); }
    // The selected line, or -1.
    int currentRow() const;
    // Selects the line at row alone and scrolls it into view.
    void selectRow(int row);
    // Where the line at row is in the viewport (an empty rectangle outside the list).
    QRect rowRect(int row) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

    // Qt looks up the pointer (a round trip to the display) at every scroll
    // to move the hover highlight under it; a tick that empties the list and
    // scrolls it back to the top would wait for that every time.
    void verticalScrollbarValueChanged(int value) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The rows as they are now, once any pending layout has been done.
    UniformRows rows() const;
    QModelIndex indexOf(int row) const { return lines_->index(row); }

    MessageListModel* lines_;
    int rowHeight_ = 0; // from the delegate, in the view's style and font:
    const QAbstractItemDelegate* measuredBy_ = nullptr;
    const QStyle* measuredIn_ = nullptr;
    QFont measuredFont_;
    QPersistentModelIndex hover_; // the row under the pointer
    QTimer hoverCheck_;           // runs the base class's pointer check once scrolling is over
};

} // namespace tester
