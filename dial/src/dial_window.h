// SPDX-License-Identifier: MIT
// dial_window.h - the one window of the dial demo.
//
// Controls, timer and routines keep the names of the window's design
// (`IDC_NUMBER`, `IDT_POLL`, `SetupBox`, `PollLines`), so that the code reads
// side by side with it; everything else has this project's own names.
#pragma once

#include "dial_logic.h"
#include "gb_decoder.h"

#include <QBasicTimer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace dial {

class DialWindow final : public QWidget, public DialControls {
public:
    explicit DialWindow(DialBox& box);

    // Shows the window and paints it at once, before the box is touched.
    void showAndPaint();
    // Sets the box up and starts the poll timer.
    void SetupBox() { logic_.SetupBox(); }

    void setDlgItemText(int controlId, const char* text) override;
    void setTimer(int timerId, int periodMs) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    DialLogic logic_;
    GbDecoder gb_;
    QBasicTimer pollTimer_; // IDT_POLL
    QLabel* count_;         // IDC_COUNT
    QLineEdit* number_;     // IDC_NUMBER
};

} // namespace dial
