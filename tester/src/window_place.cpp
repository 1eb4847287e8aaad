// SPDX-License-Identifier: MIT
#include "window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tester {

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    const QSize client = window->size();
    // Before the window manager has framed the window the frame is the window.
    const QSize outer = frame.isValid() && frame.width() >= client.width() ? frame : client;
    window->move(area.x() + (area.width() - outer.width()) / 2,
                 area.y() + (area.height() - outer.height()) / 2);
}

} // namespace tester
