// SPDX-License-Identifier: MIT
#include "binding_error_box.h"

#include <QMessageBox>

#include <cstdio>

namespace lineview {

QString bindingErrorText(const BindingError& error)
{
    const QString library = QString::fromStdString(error.library());
    if (error.function().empty())
        return QStringLiteral("找不到动态链接库 %1").arg(library);
    // Both names go into one arg() call, so a library name that itself contains %2 is not filled
    // in a second time, as it would be with chained calls.
    return QStringLiteral("在 %1 中找不到函数 %2")
        .arg(library, QString::fromStdString(error.function()));
}

void showBindingError(QWidget* parent, const BindingError& error)
{
    // Printed before exec() blocks, so the diagnostic is already out while the box waits to be
    // closed.
    std::fprintf(stderr, "lineview: %s\n", error.what());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("lineview"), bindingErrorText(error),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("BindingError"));
    if (!error.detail().empty())
        box.setInformativeText(QString::fromLocal8Bit(error.detail().c_str()));
    box.exec();
}

} // namespace lineview
