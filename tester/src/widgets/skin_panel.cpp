// SPDX-License-Identifier: MIT
#include "skin_panel.h"

#include "bevel.h"
#include "system_colours.h"

#include <QPainter>

namespace tester {

// Paints the face colour over the whole widget first and the raised frame after it, which the fill
// would otherwise cover.
SkinPanel::SkinPanel(QWidget* parent) : QWidget(parent) {}

void SkinPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colours::buttonFace);
    drawRaisedFrame(painter, rect());
}

} // namespace tester
