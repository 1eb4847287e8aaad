// SPDX-License-Identifier: MIT
// Where Test's windows appear.
#pragma once

class QWidget;

namespace tester {

// Centres a window on the screen it is on (its frame, where the window
// manager has already given it one).
void centreOnScreen(QWidget* window);

} // namespace tester
