// SPDX-License-Identifier: MIT
#include "message_list.h"

namespace tester {

void MessageList::verticalScrollbarValueChanged(int value)
{
    // The base class does two things here: it fetches more rows of a model
    // that has them (a list widget holds all its rows) and it moves the
    // hover highlight to the row now under the pointer, which matters only
    // while the pointer is over the list.
    if (viewport()->underMouse())
        QListWidget::verticalScrollbarValueChanged(value);
}

} // namespace tester
