// SPDX-License-Identifier: MIT
// MessageLog over the main window's list box.
#pragma once

#include "poll_tick.h"

#include <QListWidget>

namespace tester {

class ListWidgetLog final : public MessageLog {
public:
    explicit ListWidgetLog(QListWidget* list) : list_(list) {}
    int count() const override { return list_->count(); }
    void clear() override { list_->clear(); }
    void append(const QString& line) override { list_->addItem(line); }
    void select(int index) override
    {
        list_->setCurrentRow(index);
        if (QListWidgetItem* item = list_->item(index))
            list_->scrollToItem(item);
    }

private:
    QListWidget* list_;
};

} // namespace tester
