// SPDX-License-Identifier: MIT
// What Test's two secondary windows share: a dialog shown only modally,
// centred on the screen, with one panel filling its client area, that ends
// with a modal result.
#pragma once

#include <QDialog>

namespace tester {

// The results a modal window ends with.
enum ModalResult { mrNone = 0, mrCancel = 2, mrYes = 6, mrNo = 7 };

class ModalForm : public QDialog {
public:
    explicit ModalForm(QWidget* parent = nullptr);

    // Shows the form modally and returns its modal result; the caller's
    // timers go on in the nested loop.
    int showModal();

    // The close box and the close command end the showing with mrCancel.
    void reject() override;

protected:
    // The panel that follows the client area.
    void setFillPanel(QWidget* panel);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* fillPanel_ = nullptr;
};

} // namespace tester
