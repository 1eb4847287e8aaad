// SPDX-License-Identifier: MIT
#include "dial_logic.h"

#include "dial_texts.h"

#include <cstdio>
#include <cstring>

namespace dial {

void DialLogic::SetupBox()
{
    box_.init();
    box_.setType(kDeviceType);
    lineCount_ = box_.getCount();

    // "共" + count + "线" always fits: 2 + 11 (sign and ten digits) + 2 + 1.
    char label[16];
    std::snprintf(label, sizeof label, "%s%d%s", text::kGong, static_cast<int>(lineCount_),
                  text::kXian);
    controls_.setDlgItemText(IDC_COUNT, label);

    controls_.setTimer(IDT_POLL, kPollPeriodMs);
}

void DialLogic::PollLines()
{
    // The label keeps the count found at set-up; the loop follows the new one.
    lineCount_ = box_.getCount();

    char number[kNumberBufferSize];
    char display[128];
    for (int32_t i = 0; i < lineCount_; ++i) {
        // Cleared before every ask, so a line never shows what the line
        // before it left in the buffer.
        std::memset(number, 0, sizeof number);
        const int32_t r = box_.receiveCID(i, number);
        if (r == -1) {
            controls_.setDlgItemText(IDC_NUMBER, text::kBoxError);
            return;
        }
        if (r == 0)
            continue;
        // The number is the text up to its zero byte, but never beyond the
        // buffer, whatever the library wrote; a text too long for the field
        // is cut at its end.
        const int length = static_cast<int>(strnlen(number, sizeof number));
        std::snprintf(display, sizeof display, "%s%d:%.*s", text::kXian, static_cast<int>(i),
                      length, number);
        controls_.setDlgItemText(IDC_NUMBER, display);
    }
}

} // namespace dial
