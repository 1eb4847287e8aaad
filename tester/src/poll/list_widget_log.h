// SPDX-License-Identifier: MIT
// MessageLog over the main window's list box.
//
// The lines of one tick go into the list together, when the tick ends (or
// selects): one row insertion for the view and the accessibility bridge
// instead of one a line. Nothing runs between the lines of a tick, so the
// list shows exactly what appending them one by one would have shown.
#pragma once

#include "poll_tick.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QStringList>

namespace tester {

class ListWidgetLog final : public MessageLog {
public:
    explicit ListWidgetLog(QListWidget* list) : list_(list) {}
    int count() const override { return list_->count() + static_cast<int>(pending_.size()); }
    void clear() override
    {
        pending_.clear();
        // The whole list goes: dropping the old selection quietly spares the
        // view laying out all 400 rows only to repaint the row it unselects.
        if (QItemSelectionModel* selection = list_->selectionModel())
            selection->reset();
        list_->clear();
    }
    void append(const QString& line) override { pending_ << line; }
    void select(int index) override
    {
        flush();
        list_->setCurrentRow(index);
        if (QListWidgetItem* item = list_->item(index))
            list_->scrollToItem(item);
    }
    void flush() override
    {
        if (pending_.isEmpty())
            return;
        list_->addItems(pending_);
        pending_.clear();
    }

private:
    QListWidget* list_;
    QStringList pending_; // appended in this tick, not yet in the list
};

} // namespace tester
