// SPDX-License-Identifier: MIT
// MessageLog over the main window's list box.
//
// The lines of one tick go into the list together, when the tick ends (or
// selects): one change for the view and the accessibility bridge instead of
// one a line; a tick that empties the full list replaces its lines in one
// go. Nothing runs between the lines of a tick, so the list shows exactly
// what appending them one by one would have shown.
#pragma once

#include "message_list.h"
#include "poll_tick.h"

#include <QStringList>

#include <utility>

namespace tester {

class MessageListLog final : public MessageLog {
public:
    explicit MessageListLog(MessageList* list) : list_(list) {}
    int count() const override
    {
        return (emptied_ ? 0 : list_->count()) + static_cast<int>(pending_.size());
    }
    void clear() override
    {
        pending_.clear();
        emptied_ = true;
    }
    void append(const QString& line) override { pending_ << line; }
    void select(int index) override
    {
        flush();
        list_->selectRow(index);
    }
    void flush() override
    {
        const QStringList lines = std::exchange(pending_, {});
        if (std::exchange(emptied_, false))
            list_->replaceLines(lines);
        else
            list_->addLines(lines);
    }

private:
    MessageList* list_;
    QStringList pending_;  // appended in this tick, not yet in the list
    bool emptied_ = false; // the tick has emptied the list: pending_ replaces its lines
};

} // namespace tester
