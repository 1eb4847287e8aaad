// SPDX-License-Identifier: MIT
#include "application.h"

#include "cjk_fonts.h"
#include "resource_image.h"
#include "windows_style.h"

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <exception>

namespace tester {

QString applicationTitle(const QString& programFile)
{
    QString name = QFileInfo(programFile).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

TestApplication::TestApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TestApplication::initialize()
{
    initializeLook();
    initializeFonts();
}

void TestApplication::initializeLook()
{
    setApplicationName(applicationTitle(applicationFilePath()));
    // Lets Wayland desktops match the windows to the menu entry and its icon.
    setDesktopFileName(QStringLiteral("io.github.cidbox_kit.Test"));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(resourceImage(QStringLiteral(":/tester/mainicon-32.png"))));
    icon.addPixmap(QPixmap::fromImage(resourceImage(QStringLiteral(":/tester/mainicon-16.png"))));
    setWindowIcon(icon);
    // The menu bar stays in the window: no menu exported to the desktop, so
    // no session-bus connection and its thread at start-up.
    setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The classic desktop look of the windows' design: plain bevels and
    // solid fills. Qt's default style stretches cached pixmaps over the tall
    // group box, which starts a pool of painting threads.
    setStyle(WindowsStyle::create());
}

void TestApplication::initializeFonts()
{
    installCjkFonts();
}

bool TestApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(QString::fromUtf8(error.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown exception"));
    }
    return false;
}

void TestApplication::showException(const QString& message)
{
    // The box runs a nested loop in which the timers go on; a handler that
    // keeps failing must not pile one box on another.
    if (showingException_)
        return;
    showingException_ = true;
    QMessageBox box(QMessageBox::Critical, applicationName(), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ExceptionBox"));
    box.exec();
    showingException_ = false;
}

} // namespace tester
