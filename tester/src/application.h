// SPDX-License-Identifier: MIT
// The application object of Test: its title and icon, and the standard
// display of an exception that escapes a handler (a message box with its
// text, after which the program goes on).
#pragma once

#include <QApplication>
#include <QString>

namespace tester {

// The title of a program file: its name without the extension, every
// letter after the first in lower case ("TEST.EXE", "Test" -> "Test").
QString applicationTitle(const QString& programFile);

class TestApplication : public QApplication {
    Q_OBJECT
public:
    TestApplication(int& argc, char** argv);

    // Title, icon, fonts: call once before the first window.
    void initialize();
    // The two parts of initialize(), in turn: the title, the icon and the
    // style; then the fonts, which wait for Qt's font database.
    void initializeLook();
    void initializeFonts();

    // Events with their handlers; an exception escaping a handler is shown.
    bool notify(QObject* receiver, QEvent* event) override;

    // The standard exception display.
    void showException(const QString& message);

private:
    bool showingException_ = false;
};

} // namespace tester
