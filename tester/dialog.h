// The message dialog of Test, used as its error box by ShowErrorMessage.
#pragma once

#include "widgets/bevel_panel.h"
#include "widgets/transparent_button.h"

#include <QDialog>
#include <QLabel>

namespace tester {

// Modal results of the class library the windows were designed with.
enum ModalResult { mrNone = 0, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TFormDialog : public QDialog {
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

    // Shows the dialog modally and returns its modal result.
    int showModal();

public slots:
    // The close box and the close command end the showing with mrCancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The dialog of the program; it lives from start-up to the end.
extern TFormDialog* FormDialog;

// Shows `message` in FormDialog as an error box and returns once the user
// has dismissed it.
void ShowErrorMessage(QString message);

} // namespace tester
