// SPDX-License-Identifier: MIT
#include "message_list.h"

#include <QAccessible>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStylePainter>

#include <algorithm>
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
    // What UniformRows lays out: a list box's rows, one under the other, the
    // vertical scroll bar counting rows, and no horizontal one: as in a list
    // box without a horizontal extent, a line wider than the list is cut at
    // its edge.
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

UniformRows MessageList::rows() const
{
    // A change of the lines or of the view's size asks for a layout later;
    // whoever needs the rows now gets it done first (it is cheap).
    const_cast<MessageList*>(this)->executeDelayedItemsLayout();
    return {lines_->count(), rowHeight_, viewport()->height()};
}

void MessageList::doItemsLayout()
{
    // Instead of QListView's layout of every row: the row height, then the
    // scroll bars and a repaint (QAbstractItemView's part of a layout). The
    // height is measured again only when what it is made of changes: the
    // delegate, the style or the font (the lines carry no font of their own).
    const QAbstractItemDelegate* delegate = itemDelegate();
    if (rowHeight_ == 0 || measuredBy_ != delegate || measuredIn_ != style() ||
        measuredFont_ != font()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex sample = lines_->index(lines_->count() - 1);
        rowHeight_ = delegate ? delegate->sizeHint(option, sample).height() : 0;
        measuredBy_ = delegate;
        measuredIn_ = style();
        measuredFont_ = font();
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's lays out every row
    QAbstractItemView::doItemsLayout();
}

void MessageList::updateGeometries()
{
    const UniformRows r{lines_->count(), rowHeight_, viewport()->height()};
    horizontalScrollBar()->setRange(0, 0); // every row is as wide as the list
    QScrollBar* bar = verticalScrollBar();
    if (geometry().isEmpty() || r.count <= 0) {
        bar->setRange(0, 0);
    } else {
        bar->setSingleStep(1);
        bar->setPageStep(r.pageStep());
        bar->setRange(0, r.lastTop());
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's reads its own layout
    QAbstractItemView::updateGeometries();
}

QRect MessageList::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != lines_ || index.parent() != rootIndex() ||
        index.column() != modelColumn() || isRowHidden(index.row()))
        return {};
    const UniformRows r = rows();
    return {0, index.row() * r.rowHeight - verticalOffset(), viewport()->width(), r.rowHeight};
}

int MessageList::horizontalOffset() const
{
    return 0;
}

int MessageList::verticalOffset() const
{
    return verticalScrollBar()->value() * rowHeight_;
}

QModelIndex MessageList::indexAt(const QPoint& point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return indexOf(rows().rowAt(point.y() + verticalOffset()));
}

void MessageList::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    if (hint == EnsureVisible && viewport()->rect().contains(rect)) {
        viewport()->update(rect);
        return;
    }
    UniformRows::Place place = UniformRows::Place::EnsureVisible;
    switch (hint) {
    case PositionAtTop:
        place = UniformRows::Place::AtTop;
        break;
    case PositionAtBottom:
        place = UniformRows::Place::AtBottom;
        break;
    case PositionAtCenter:
        place = UniformRows::Place::AtCenter;
        break;
    case EnsureVisible:
        break;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(rows().scrollValueFor(index.row(), place, bar->value()));
}

QModelIndex MessageList::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/)
{
    const UniformRows r = rows();
    if (r.count <= 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return indexOf(0);
    const int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return indexOf(std::max(0, row - 1));
    case MoveDown:
    case MoveNext:
        return indexOf(std::min(r.count - 1, row + 1));
    case MovePageUp:
        return indexOf(r.pageUp(row));
    case MovePageDown:
        return indexOf(r.pageDown(row));
    case MoveHome:
        return indexOf(0);
    case MoveEnd:
        return indexOf(r.count - 1);
    case MoveLeft:
    case MoveRight:
        break; // one column: nothing to the side
    }
    return current;
}

void MessageList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    // The rows the rectangle (in viewport coordinates) reaches, as QListView
    // selects them in a list: a click selects the row under it, a drag the
    // rows from the one at its top to the one at its bottom.
    const UniformRows r = rows();
    const int offset = verticalOffset();
    const int first = r.rowAt(rect.top() + offset);
    const int last = r.rowAt(rect.bottom() + offset);
    QItemSelection selection;
    if (first >= 0 && last >= 0)
        selection.select(indexOf(std::min(first, last)), indexOf(std::max(first, last)));
    selectionModel()->select(selection, command);
}

QRegion MessageList::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect view = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const QRect rect = visualRect(indexOf(range.top())) | visualRect(indexOf(range.bottom()));
        if (view.intersects(rect))
            region += rect;
    }
    return region;
}

void MessageList::paintEvent(QPaintEvent* event)
{
    // QListView's painting of a list, for the rows the exposed rectangle
    // reaches (no drop indicator or rubber band: rows neither move nor are
    // selected by dragging a band).
    QAbstractItemDelegate* delegate = itemDelegate();
    if (!delegate)
        return;
    const UniformRows r = rows();
    if (r.rowHeight <= 0 || r.count <= 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const bool alternate = alternatingRowColors();
    const QItemSelectionModel* selections = selectionModel();
    const QRect exposed = event->rect();
    const int offset = verticalOffset();
    const int first = std::max(0, (exposed.top() + offset) / r.rowHeight);
    const int last = std::min(r.count - 1, (exposed.bottom() + offset) / r.rowHeight);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = indexOf(row);
        option.rect = QRect(0, row * r.rowHeight - offset, viewport()->width(), r.rowHeight);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(lines_->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && current == index)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);
        if (alternate) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            const QStyle::State kept = option.state;
            option.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, option);
            option.state = kept;
        }
        delegate->paint(&painter, option, index);
    }
}

bool MessageList::viewportEvent(QEvent* event)
{
    // The row under the pointer, for painting it hovered, from the hover
    // events themselves (no query to the display).
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QModelIndex now = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        if (now != hover_) {
            update(hover_);
            hover_ = now;
            update(hover_);
        }
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        update(hover_);
        hover_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void MessageList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The notices QListView gives, with the row as the child: every row shows.
    // A pending layout is done first, as QListView does, so that the scroll
    // bar's changes are not made while the bridge is handling the notice,
    // where Test's handler of notices does not see them.
    executeDelayedItemsLayout();
    if (QAccessible::isActive()) {
        if (const QModelIndex row = selected.indexes().value(0); row.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(row.row());
            QAccessible::updateAccessibility(&event);
        }
        if (const QModelIndex row = deselected.indexes().value(0); row.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(row.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QListView's notices are given above
    QAbstractItemView::selectionChanged(selected, deselected);
}

void MessageList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    executeDelayedItemsLayout(); // as above, before any notice
    // Scrolls it into view first. QListView's would also give the notice.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    QAbstractItemView::currentChanged(current, previous);
    // The focus moves to the new row only while the list has the keyboard
    // focus: told otherwise, a screen reader would speak of a focus change
    // elsewhere than where the user is.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

bool MessageList::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Every new current line asks whether it is to be edited now. With no
    // event there is nothing for the delegate to handle, and a trigger the
    // list does not edit on answers no: the base class would first build a
    // whole item option to find that out.
    if (trigger == CurrentChanged && !event && !(editTriggers() & CurrentChanged))
        return false;
    return QListView::edit(index, trigger, event);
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
    // The scroll bar counts rows; the viewport moves by pixels. A jump of a
    // whole page or more (the emptied list back at its top) leaves no pixel
    // in view to move: the rows are drawn anew either way.
    QListView::scrollContentsBy(0, 0); // its part that is not about rows: a
                                       // scroll cancels the delayed one to a clicked row
    const int pixels = dy * rowHeight_;
    if (std::abs(pixels) >= viewport()->height() || std::abs(dx) >= viewport()->width()) {
        viewport()->update();
        return;
    }
    scrollDirtyRegion(0, pixels);
    viewport()->scroll(0, pixels);
}

} // namespace tester
