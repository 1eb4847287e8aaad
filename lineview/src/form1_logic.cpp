// SPDX-License-Identifier: MIT
#include "form1_logic.h"

#include <algorithm>
#include <cstring>

namespace lineview {

std::string withSignPosition(std::int16_t value)
{
    return (value < 0 ? "" : " ") + std::to_string(value);
}

Form1Logic::Form1Logic(Box& box, Form1View& view, const CodePageDecoder& decoder)
    : box_(box), view_(view), decoder_(decoder)
{}

void Form1Logic::FormLoad()
{
    if (state_ != State::Created)
        return;
    box_.init();
    box_.setType(kDeviceType);
    lineCount_ = low16(box_.getCount());
    view_.setLabel6Caption("共" + withSignPosition(lineCount_) + "线");
    state_ = State::Running;
    view_.setTimer1Interval(kTickMilliseconds);
}

void Form1Logic::Timer1Timer()
{
    if (state_ != State::Running)
        return;
    lineCount_ = low16(box_.getCount());
    const std::int16_t bound = lineCount_; // taken once for the whole scan
    for (std::int16_t index = 0; index < bound; ++index) {
        const std::int16_t i = low16(box_.receiveCID(index, buffer_.data()));
        // Whatever the library wrote past its 16 bytes is not ours to keep;
        // the zero behind the number bytes is there again for the next call.
        std::fill(buffer_.begin() + kNumberBytes, buffer_.end(), '\0');
        if (i == -1) {
            view_.setText2Text(kBoxErrorText);
            return; // the rest of the lines wait for the next tick
        }
        if (i != 0)
            view_.setText2Text("线" + withSignPosition(index) + ":" + numberText());
    }
}

void Form1Logic::FormUnload()
{
    if (state_ == State::Closed)
        return; // the box is released once
    state_ = State::Closed;
    box_.free();
    view_.setTimer1Interval(0);
}

std::string Form1Logic::numberText() const
{
    const char* begin = buffer_.data();
    const void* zero = std::memchr(begin, '\0', kNumberBytes);
    const std::size_t length = zero ? static_cast<const char*>(zero) - begin : kNumberBytes;
    return decoder_.toUtf8({begin, length});
}

} // namespace lineview
