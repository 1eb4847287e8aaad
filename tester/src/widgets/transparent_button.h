// SPDX-License-Identifier: MIT
// A flat button with no background of its own: it shows a glyph with the
// caption to its right over whatever its parent paints, takes no keyboard
// focus, and shows an indented frame while the mouse is over it or presses
// it. As a QAbstractButton it is a push button with its caption as name to
// assistive tools.
#pragma once

#include "glyph.h"

#include <QAbstractButton>

namespace tester {

class TransparentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TransparentButton(const QString& text, QWidget* parent = nullptr);

    void setGlyph(const Glyph& glyph);
    const Glyph& glyph() const { return glyph_; }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph glyph_;
    bool hovered_ = false;
};

} // namespace tester
