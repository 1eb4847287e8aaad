// SPDX-License-Identifier: MIT
// dial - the dial demo: shows the line count of the caller-ID box and, every
// 20 ms, the latest calling number with the line it came in on.
#include "cid_box.h"
#include "dial_window.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Qt's xcb platform takes the class part of WM_CLASS from this name.
    QCoreApplication::setApplicationName(QStringLiteral("Dial"));
    // Lets Wayland desktops match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.cidbox_kit.dial"));

    dial::CidBox box;
    dial::DialWindow window(box);
    window.showAndPaint();
    window.SetupBox();
    return app.exec();
}
