// SPDX-License-Identifier: MIT
// Test, the test tool of the caller-ID box.
#include "about.h"
#include "application.h"
#include "dialog.h"
#include "early_start.h"
#include "instance_lock.h"
#include "main_form.h"

#include "box.h"

#include <QScopeGuard>

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    // Both while the display is connected.
    const tester::SessionBusConnector sessionBus;
    tester::FontLoader fonts;
    tester::TestApplication app(argc, argv);
    fonts.applicationReady();
    const auto fontsDone = qScopeGuard([&fonts] { fonts.wait(); });
    try {
        app.initializeLook();
        // The bridge's calls on the session bus run while Qt's font
        // database is filled, once the connection is made (or not wanted);
        // else the first control's change starts the bridge, which waits
        // there for its connection.
        if (sessionBus.done())
            tester::startBridge();
        app.initializeFonts();
        // The main window first, then the two boxes; all live to the end.
        auto form1 =
            std::make_unique<tester::TForm1>(std::make_unique<tester::LibraryBox>(),
                                             std::make_unique<tester::SessionInstanceLock>());
        tester::Form1 = form1.get();
        // The window shows at once; the boxes, hidden until used, are built
        // before the message loop runs FormShow, which may show one.
        form1->show();
        auto formDialog = std::make_unique<tester::TFormDialog>();
        tester::FormDialog = formDialog.get();
        auto formAbout = std::make_unique<tester::TFormAbout>();
        tester::FormAbout = formAbout.get();
        app.exec();
    } catch (const std::exception& error) {
        app.showException(QString::fromUtf8(error.what()));
    } catch (...) {
        app.showException(QStringLiteral("Unknown exception"));
    }
    return 0;
}
