// SPDX-License-Identifier: MIT
// The list box LBMsg: a QListWidget whose scrolling asks the display where
// the pointer is only when the pointer is over the list.
#pragma once

#include <QListWidget>

namespace tester {

class MessageList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Qt looks up the pointer (a round trip to the display) at every scroll
    // to move the hover highlight under it; a tick that empties the list and
    // scrolls it back to the top would wait for that every time.
    void verticalScrollbarValueChanged(int value) override;
};

} // namespace tester
