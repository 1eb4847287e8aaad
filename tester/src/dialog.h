// SPDX-License-Identifier: MIT
// The message dialog of Test, used as its error box by ShowErrorMessage.
//
// Controls and handlers keep the names of the window's design (`Label1`,
// `ButtonOk`, `ButtonOkClick`), so that the code reads side by side with it;
// everything else has this project's own names.
#pragma once

#include "modal_form.h"
#include "widgets/bevel_panel.h"
#include "widgets/transparent_button.h"

#include <QLabel>

namespace tester {

class TFormDialog : public ModalForm {
    Q_OBJECT
public:
    explicit TFormDialog(QWidget* parent = nullptr);

    BevelPanel* Panel1;
    QLabel* Label1;
    QLabel* Image;
    TransparentButton* ButtonOk;
    TransparentButton* ButtonCancel;
    TransparentButton* ButtonClose;

    void ButtonOkClick();
    void ButtonCloseClick();
    void ButtonCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool pictureShown_ = false;
};

// The dialog of the program; it lives from start-up to the end.
extern TFormDialog* FormDialog;

// Shows `message` in FormDialog as an error box and returns once the user
// has dismissed it.
void ShowErrorMessage(const QString& message);

} // namespace tester
