// SPDX-License-Identifier: MIT
// Test, the test tool of the caller-ID box.
#include "about.h"
#include "application.h"
#include "dialog.h"
#include "early_start.h"
#include "instance_lock.h"
#include "main_form.h"

#include "box.h"

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    tester::FontConfigLoader fontConfig; // while the display is connected
    tester::TestApplication app(argc, argv);
    const tester::SessionBusConnector sessionBus; // while the window is built
    fontConfig.wait();
    try {
        app.initialize();
        // The main window first, then the two boxes; all live to the end.
        auto form1 =
            std::make_unique<tester::TForm1>(std::make_unique<tester::LibraryBox>(),
                                             std::make_unique<tester::SessionInstanceLock>());
        tester::Form1 = form1.get();
        auto formDialog = std::make_unique<tester::TFormDialog>();
        tester::FormDialog = formDialog.get();
        auto formAbout = std::make_unique<tester::TFormAbout>();
        tester::FormAbout = formAbout.get();

        form1->show(); // FormShow follows from the message loop
        app.exec();
    } catch (const std::exception& error) {
        app.showException(QString::fromUtf8(error.what()));
    } catch (...) {
        app.showException(QStringLiteral("Unknown exception"));
    }
    return 0;
}
