// SPDX-License-Identifier: MIT
// dial_logic.h - what the dial demo does with the box: set-up and the poll tick.
//
// No window code here: the logic writes GB2312 texts into controls by id and
// asks for the poll timer, through DialControls.
#pragma once

#include "dial_box.h"

#include <cstdint>

namespace dial {

inline constexpr int IDC_NUMBER = 1011; // the number field
inline constexpr int IDC_COUNT = 1013;  // the line-count label
inline constexpr int IDT_POLL = 1002;   // the poll timer
inline constexpr int kPollPeriodMs = 20;
inline constexpr int32_t kDeviceType = 4;
inline constexpr int kNumberBufferSize = 128;

// The window as the logic sees it.
class DialControls {
public:
    virtual ~DialControls() = default;
    // Replaces the text of a control; text is a zero-ended GB2312 string.
    virtual void setDlgItemText(int controlId, const char* text) = 0;
    // Starts the timer timerId, which then runs PollLines every periodMs.
    virtual void setTimer(int timerId, int periodMs) = 0;
};

class DialLogic {
public:
    DialLogic(DialBox& box, DialControls& controls) : box_(box), controls_(controls) {}

    // BX_Init, BX_SetType(4), BX_GetCount into the label "共<count>线",
    // then the 20 ms poll timer.
    void SetupBox();

    // One tick: re-read the count, ask every line below it; a number puts
    // "线<i>:<number>" into the field, -1 puts the box-error text there and
    // ends the tick.
    void PollLines();

    int32_t lineCount() const { return lineCount_; }

private:
    DialBox& box_;
    DialControls& controls_;
    int32_t lineCount_ = 0;
};

} // namespace dial
