// SPDX-License-Identifier: MIT
#include "transparent_button.h"

#include "system_colours.h"

#include <QFontMetrics>
#include <QPainter>

namespace tester {

namespace {
// Paints a button whose background is left to its parent, from a glyph pair and a hover flag. The
// setter and the enter and leave handlers only change that state and ask for a repaint; paintEvent
// combines it with Qt's own pressed and enabled states. sizeHint measures the same caption, glyph
// and spacing that paintEvent lays out, so the two must change together.
constexpr int kSpacing = 4; // between glyph and caption
}

TransparentButton::TransparentButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Qt does not erase the widget before paintEvent, so what the parent painted stays visible
    // around the glyph and the caption.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void TransparentButton::setGlyph(const Glyph& glyph)
{
    glyph_ = glyph;
    // sizeHint depends on the glyph's size, so layouts have to ask for it again; a repaint alone
    // would keep the old room.
    updateGeometry();
    update();
}

QSize TransparentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize glyph = glyph_.normal.size();
    return {glyph.width() + kSpacing + metrics.horizontalAdvance(text()) + 8,
            qMax(glyph.height(), metrics.height()) + 8};
}

void TransparentButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TransparentButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TransparentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const bool down = isDown();
    if (down || hovered_) {
        // The indented frame: shaded above and left, lit below and right.
        painter.setPen(colours::shadow3d);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(colours::highlight3d);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }

    const QPixmap& glyph = isEnabled() ? glyph_.normal : glyph_.disabled;
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = glyph.width() + (glyph.isNull() ? 0 : kSpacing) + textWidth;
    const int shift = down ? 1 : 0;
    // Centres glyph and caption as one block. In a button 78 wide, an 18 pixel glyph and a 40
    // pixel caption make 62, so the glyph starts at 8 and the caption at 30; pressed, both move
    // one pixel right and down.
    int x = (r.width() - contentWidth) / 2 + shift;
    if (!glyph.isNull()) {
        painter.drawPixmap(x, (r.height() - glyph.height()) / 2 + shift, glyph);
        x += glyph.width() + kSpacing;
    }
    painter.setFont(font());
    painter.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(x, shift, textWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

} // namespace tester
