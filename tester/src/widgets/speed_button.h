// SPDX-License-Identifier: MIT
// A flat speed button: glyph and caption side by side, raised only while
// the mouse is over it, no keyboard focus, a hand cursor.
#pragma once

#include "glyph.h"

#include <QToolButton>

namespace tester {

class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(const QString& text, QWidget* parent = nullptr);
    void setGlyph(const Glyph& glyph);
    void setTextColour(const QColor& colour);
};

} // namespace tester
