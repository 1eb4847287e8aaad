// SPDX-License-Identifier: MIT
// The line-view form: two labels and a text box in one row, and Timer1.
// Its events go to Form1Logic; a box function that cannot be bound ends
// the program after an error message.
//
// Controls and handlers keep the names of the window's design (`Label6`,
// `Text2`, `Timer1Timer`), so that the code reads side by side with it;
// everything else has this project's own names.
#pragma once

#include "form1_logic.h"

#include <QWidget>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QTimer;

namespace lineview {

class Form1 final : public QWidget, private Form1View {
    Q_OBJECT
public:
    static constexpr int kBindingFailureExitCode = 1;

    Form1(Box& box, const CodePageDecoder& decoder, QWidget* parent = nullptr);

    // The form's load event, before it is first shown. False when a box
    // function could not be bound; the error has been shown then.
    bool FormLoad();

    // True once a box function could not be bound: the program must end
    // with kBindingFailureExitCode, whatever the event loop returned.
    bool bindingFailed() const { return bindingFailed_; }

protected:
    // The user closes the window: the form's unload event.
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1Timer();

    void setLabel6Caption(const std::string& text) override;
    void setText2Text(const std::string& text) override;
    void setTimer1Interval(int milliseconds) override;

    // Stops the ticks and shows the error; the caller ends the program.
    void reportBindingFailure(const BindingError& error);

    Form1Logic logic_;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label6;
    QTimer* Timer1;
    bool bindingFailed_ = false;
};

} // namespace lineview
