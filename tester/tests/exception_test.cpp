// SPDX-License-Identifier: MIT
// An exception escaping a handler is shown in a standard message box with
// its text, and the program goes on.
#include "application.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <stdexcept>

namespace tester::test {
namespace {

// Returns null while no such box is visible, and also when the widget of that name is not a
// QMessageBox, since qobject_cast checks the type.
QMessageBox* exceptionBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("ExceptionBox") && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

TEST(ExceptionDisplay, HandlerExceptionShownAndTheLoopGoesOn)
{
    QString shownText;
    QString shownTitle;
    QTimer closer;
    closer.setInterval(10);
    // Polls every 10 ms because the box appears only after the failing timer's first tick. The
    // texts are copied before accept() closes the box.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QMessageBox* box = exceptionBox()) {
            shownText = box->text();
            shownTitle = box->windowTitle();
            box->accept();
        }
    });
    closer.start();
    // Here the box is the only window; in the program the main window stays.
    QApplication::setQuitOnLastWindowClosed(false);

    int ticks = 0;
    QTimer failing;
    failing.setInterval(20);
    // The count goes up before the throw, so tick 1 throws once, tick 2 does nothing and tick 3
    // ends the loop with 0.
    QObject::connect(&failing, &QTimer::timeout, [&] {
        if (++ticks == 1)
            throw std::runtime_error("clock went wrong");
        if (ticks == 3)
            QApplication::exit(0);
    });
    failing.start();
    // A stalled loop ends after 5 seconds with code 1, so the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
    guard.start(5000);

    EXPECT_EQ(QApplication::exec(), 0) << "the event loop stopped";
    EXPECT_EQ(shownText, QStringLiteral("clock went wrong"));
    EXPECT_EQ(shownTitle, QApplication::applicationName());
    EXPECT_GE(ticks, 3) << "the timer kept ticking after the exception";
}

TEST(ApplicationTitle, NameWithoutExtensionRestInLowerCase)
{
    // The first letter keeps its case and the rest is lowered: TEST.EXE gives Test, test stays
    // test. Only the last suffix goes, so my.tool.exe gives my.tool.
    EXPECT_EQ(applicationTitle(QStringLiteral("/usr/bin/Test")), QStringLiteral("Test"));
    EXPECT_EQ(applicationTitle(QStringLiteral("C:/Tools/TEST.EXE")), QStringLiteral("Test"));
    EXPECT_EQ(applicationTitle(QStringLiteral("test")), QStringLiteral("test"));
    EXPECT_EQ(applicationTitle(QStringLiteral("my.tool.exe")), QStringLiteral("my.tool"));
}

} // namespace
} // namespace tester::test
