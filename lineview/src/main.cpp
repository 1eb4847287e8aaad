// SPDX-License-Identifier: MIT
// lineview: shows the latest calling number of a caller-ID box, with the
// line it came in on, five times a second.
#include "code_page.h"
#include "form1.h"
#include "han_font.h"
#include "late_bound_box.h"
#include "library_search_path.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    // Before anything else: the box library must never come from the
    // current directory.
    lineview::keepCurrentDirectoryOutOfSearchPath(argv);

    QApplication app(argc, argv);
    QApplication::setFont(lineview::withSimplifiedChineseHan(QApplication::font()));
    QIcon icon;
    icon.addFile(QStringLiteral(":/lineview/lineview-32.png"));
    icon.addFile(QStringLiteral(":/lineview/lineview-16.png"));
    QApplication::setWindowIcon(icon);
    // Lets Wayland desktops match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.cidbox_kit.lineview"));

    const lineview::CodePageDecoder decoder(lineview::kBoxCodeset);
    lineview::LateBoundBox box;
    lineview::Form1 form(box, decoder);
    if (!form.FormLoad())
        return lineview::Form1::kBindingFailureExitCode;
    form.show();
    const int code = app.exec();
    return form.bindingFailed() ? lineview::Form1::kBindingFailureExitCode : code;
}
