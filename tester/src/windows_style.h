// SPDX-License-Identifier: MIT
// The look of Test's windows: Qt's classic "Windows" style (plain bevels,
// solid fills), which the design's desktop had.
#pragma once

#include <QProxyStyle>

namespace tester {

// Qt's "Windows" style, with two changes that show nowhere. The arrows of a
// bar's extension button (which a menu bar shows only while it is too
// narrow for its menus) are read from Qt's pictures when first drawn, not
// when the bar is made: reading a picture by its file name first asks every
// image format plugin whether it reads that format, which loads them all
// (GIF, ICO, JPEG) into the program at start-up. And widgets do not
// animate (below).
class WindowsStyle final : public QProxyStyle {
public:
    WindowsStyle();

    // A new style for QApplication::setStyle, which takes it over.
    static QStyle* create();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // No widget animations, as on the design's desktop. With a duration,
    // the main window's layout moves its parts by an animation of 0 ms at
    // each resize (the same geometry at once, through Qt's animation
    // timer and its code).
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace tester
