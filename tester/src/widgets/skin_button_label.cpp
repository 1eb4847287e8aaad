// SPDX-License-Identifier: MIT
#include "skin_button_label.h"

#include "system_colours.h"

#include <QEnterEvent>

namespace tester {

// Keeps two colours and a hover flag, and shows one of the colours through the palette's
// WindowText role. The colour setters and the enter and leave events change their own field first
// and then call applyColour(), which alone picks the colour, so a new active colour shows at once
// under the mouse.
SkinButtonLabel::SkinButtonLabel(const QString& text, QWidget* parent)
    : QLabel(parent), colour_(colours::windowText), activeColour_(colours::blue)
{
    setTextFormat(Qt::PlainText); // before the text: no rich-text check
    setText(text);
    setAlignment(Qt::AlignCenter);
    applyColour();
}

void SkinButtonLabel::setTextColour(const QColor& colour)
{
    colour_ = colour;
    applyColour();
}

void SkinButtonLabel::setActiveTextColour(const QColor& colour)
{
    activeColour_ = colour;
    applyColour();
}

QColor SkinButtonLabel::shownColour() const
{
    return palette().color(QPalette::WindowText);
}

void SkinButtonLabel::enterEvent(QEnterEvent* event)
{
    active_ = true;
    applyColour();
    QLabel::enterEvent(event);
}

void SkinButtonLabel::leaveEvent(QEvent* event)
{
    active_ = false;
    applyColour();
    QLabel::leaveEvent(event);
}

void SkinButtonLabel::applyColour()
{
    // Starts from the current palette so that its other roles are kept.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, active_ ? activeColour_ : colour_);
    setPalette(p);
}

} // namespace tester
