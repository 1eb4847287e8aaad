// SPDX-License-Identifier: MIT
// The message shown when the box library or one of its functions cannot be
// found at its first call.
#pragma once

#include "box.h"

#include <QString>

class QWidget;

namespace lineview {

// The message's text, naming the missing library or function.
QString bindingErrorText(const BindingError& error);

// Prints a one-line diagnostic on stderr and shows the message modally.
void showBindingError(QWidget* parent, const BindingError& error);

} // namespace lineview
