// SPDX-License-Identifier: MIT
#include "speed_button.h"

#include <QIcon>

namespace tester {

// Sets a tool button up as a flat one with its text beside the icon; glyph and text colour can be
// changed afterwards.
SpeedButton::SpeedButton(const QString& text, QWidget* parent) : QToolButton(parent)
{
    setText(text);
    setAutoRaise(true); // flat until the mouse is over it
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SpeedButton::setGlyph(const Glyph& glyph)
{
    QIcon icon;
    icon.addPixmap(glyph.normal, QIcon::Normal);
    icon.addPixmap(glyph.disabled, QIcon::Disabled);
    setIcon(icon);
    // Follows the normal pixmap, so the glyph is not held to the style's default icon size.
    setIconSize(glyph.normal.size());
}

void SpeedButton::setTextColour(const QColor& colour)
{
    QPalette p = palette();
    // Both roles are set, so the colour holds whichever one the style draws the text with.
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

} // namespace tester
