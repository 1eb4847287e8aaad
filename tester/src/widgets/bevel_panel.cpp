// SPDX-License-Identifier: MIT
#include "bevel_panel.h"

#include "system_colours.h"

#include <QPaintEvent>

namespace tester {

// Paints a coloured panel with up to two nested bevels and keeps one optional child sized to the
// area inside them, again after each resize or bevel change.
BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent), colour_(colours::buttonFace) {}

void BevelPanel::setBevels(Bevel outer, Bevel inner)
{
    outer_ = outer;
    inner_ = inner;
    placeFill();
    update();
}

void BevelPanel::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void BevelPanel::setFill(QWidget* child)
{
    fill_ = child;
    placeFill();
}

int BevelPanel::bevelWidth() const
{
    return (outer_ != Bevel::None ? 1 : 0) + (inner_ != Bevel::None ? 1 : 0);
}

void BevelPanel::placeFill()
{
    if (fill_) {
        // With Raised and None the width is 1, so a 100 by 50 panel gives its child 98 by 48 at
        // (1, 1).
        const int w = bevelWidth();
        fill_->setGeometry(rect().adjusted(w, w, -w, -w));
    }
}

void BevelPanel::resizeEvent(QResizeEvent*)
{
    placeFill();
}

void BevelPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
    QRect r = drawBevel(painter, rect(), outer_);
    drawBevel(painter, r, inner_);
}

} // namespace tester
