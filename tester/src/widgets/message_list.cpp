// SPDX-License-Identifier: MIT
#include "message_list.h"

#include <QAccessible>
#include <QScrollBar>

#include <array>
#include <cstdlib>

namespace tester {

namespace {

QAccessible::UpdateHandler nextHandler = nullptr;

// The vertical scroll bar of a message list, or the box Qt keeps it in.
bool isListScrollBar(const QObject* object)
{
    const QObject* parent = object ? object->parent() : nullptr;
    const std::array<const QObject*, 2> ups{parent, parent ? parent->parent() : nullptr};
    for (const QObject* up : ups) {
        if (const auto* list = dynamic_cast<const MessageList*>(up)) {
            const QScrollBar* bar = list->verticalScrollBar();
            return object == bar || object == bar->parentWidget();
        }
    }
    return false;
}

} // namespace

bool isQuietNotice(const QAccessibleEvent& event)
{
    switch (event.type()) {
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ValueChanged:
        return isListScrollBar(event.object());
    default:
        return false;
    }
}

namespace {

// Between Qt's widgets and the accessibility bridge: drops the quiet notices.
void dropScrollBarNotices(QAccessibleEvent* event)
{
    if (isQuietNotice(*event))
        return;
    if (nextHandler) {
        nextHandler(event);
        return;
    }
    // Qt hands an event to the bridge only while no handler is installed.
    // It applies a model change to the table's interface before it calls the
    // handler, so that one is not handed on again (the bridge has nothing to
    // send for it: it reads the rows when asked).
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

MessageList::MessageList(QWidget* parent) : QListView(parent), lines_(new MessageListModel(this))
{
    static const bool installed = [] {
        nextHandler = QAccessible::installUpdateHandler(dropScrollBarNotices);
        return true;
    }();
    (void)installed;
    setModel(lines_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    hoverCheck_.setSingleShot(true);
    hoverCheck_.setInterval(0);
    connect(&hoverCheck_, &QTimer::timeout, this, [this] {
        if (viewport()->underMouse())
            QListView::verticalScrollbarValueChanged(verticalScrollBar()->value());
    });
}

int MessageList::currentRow() const
{
    return currentIndex().row();
}

void MessageList::selectRow(int row)
{
    const QModelIndex index = lines_->index(row);
    setCurrentIndex(index);
    if (index.isValid())
        scrollTo(index);
}

QRect MessageList::rowRect(int row) const
{
    return visualRect(lines_->index(row));
}

void MessageList::verticalScrollbarValueChanged(int /*value*/)
{
    // The base class does two things here: it fetches more rows of a model
    // that has them (these lines are all there) and it moves the hover
    // highlight to the row now under the pointer, which matters only while
    // the pointer is over the list. It asks the display where the pointer is
    // (a round trip), so it runs once the tick or scroll is over, from the
    // event loop, and once for any number of scroll steps before that.
    if (viewport()->underMouse() && !hoverCheck_.isActive())
        hoverCheck_.start();
}

void MessageList::scrollContentsBy(int dx, int dy)
{
    // A jump of a whole page or more (the emptied list back at its top)
    // leaves no pixel in view to move: the rows are drawn anew either way.
    if (std::abs(dy) >= viewport()->height() || std::abs(dx) >= viewport()->width()) {
        viewport()->update();
        return;
    }
    QListView::scrollContentsBy(dx, dy);
}

} // namespace tester
