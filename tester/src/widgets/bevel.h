// SPDX-License-Identifier: MIT
// Three-dimensional bevels as the desktop draws them: one pixel of lit and
// one of shaded edge, raised or lowered.
#pragma once

#include <QPainter>
#include <QRect>

namespace tester {

enum class Bevel { None, Raised, Lowered };

// Draws a one-pixel bevel just inside `rect` and returns the rectangle left
// inside it.
QRect drawBevel(QPainter& painter, const QRect& rect, Bevel bevel);

// The two-pixel raised frame of a button or skinned control.
QRect drawRaisedFrame(QPainter& painter, const QRect& rect);

} // namespace tester
