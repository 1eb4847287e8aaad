// SPDX-License-Identifier: MIT
#include "bevel.h"

#include "system_colours.h"

namespace tester {

namespace {

void drawEdges(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

QRect drawBevel(QPainter& painter, const QRect& rect, Bevel bevel)
{
    if (bevel == Bevel::None)
        return rect;
    if (bevel == Bevel::Raised)
        drawEdges(painter, rect, colours::highlight3d, colours::shadow3d);
    else
        drawEdges(painter, rect, colours::shadow3d, colours::highlight3d);
    return rect.adjusted(1, 1, -1, -1);
}

QRect drawRaisedFrame(QPainter& painter, const QRect& rect)
{
    drawEdges(painter, rect, colours::light3d, colours::darkShadow3d);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    drawEdges(painter, inner, colours::highlight3d, colours::shadow3d);
    return inner.adjusted(1, 1, -1, -1);
}

} // namespace tester
