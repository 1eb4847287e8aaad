// SPDX-License-Identifier: MIT
#include "modal_form.h"

#include "system_colours.h"
#include "window_place.h"

#include <QShowEvent>

namespace tester {

ModalForm::ModalForm(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colours::buttonFace);
    setPalette(p);
}

int ModalForm::showModal()
{
    return exec();
}

void ModalForm::reject()
{
    done(mrCancel);
}

void ModalForm::setFillPanel(QWidget* panel)
{
    fillPanel_ = panel;
    fillPanel_->setGeometry(rect());
}

void ModalForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        centreOnScreen(this);
    QDialog::showEvent(event);
}

void ModalForm::resizeEvent(QResizeEvent* event)
{
    if (fillPanel_)
        fillPanel_->setGeometry(rect());
    QDialog::resizeEvent(event);
}

} // namespace tester
