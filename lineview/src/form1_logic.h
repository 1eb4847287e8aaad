// SPDX-License-Identifier: MIT
// What Form1 does at its load event, at each tick of Timer1 and at its
// unload event: which box calls, which texts. The window only forwards its
// events here and shows what it is told.
#pragma once

#include "box.h"
#include "code_page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <cidbox.h>

namespace lineview {

// The controls the logic writes to; texts are UTF-8.
class Form1View {
public:
    virtual ~Form1View() = default;
    virtual void setLabel6Caption(const std::string& text) = 0;
    virtual void setText2Text(const std::string& text) = 0;
    // 0 stops the timer.
    virtual void setTimer1Interval(int milliseconds) = 0;
};

// A number written with one sign position: " 4", " 0", "-1".
std::string withSignPosition(std::int16_t value);

class Form1Logic {
public:
    static constexpr std::int32_t kDeviceType = 4; // LX4/KA4/LX16/KA16
    static constexpr int kTickMilliseconds = 200;
    static constexpr std::size_t kNumberBytes = CIDBOX_BUFFER_SIZE;
    static constexpr const char* kBoxErrorText = "4路主叫号码接收盒是否安装!";

    Form1Logic(Box& box, Form1View& view, const CodePageDecoder& decoder);

    void FormLoad();
    void Timer1Timer();
    void FormUnload();

    std::int16_t lineCount() const { return lineCount_; }
    // The 16 bytes of the caller-number buffer as the last call left them.
    std::string_view numberBytes() const { return {buffer_.data(), kNumberBytes}; }

private:
    enum class State { Created, Running, Closed };

    // The box's results count as 16-bit signed: only their low bits are read.
    static std::int16_t low16(std::int32_t result) { return static_cast<std::int16_t>(result); }
    std::string numberText() const;

    Box& box_;
    Form1View& view_;
    const CodePageDecoder& decoder_;
    State state_ = State::Created;
    std::int16_t lineCount_ = 0;
    // The caller-number buffer lives with the form and is never cleared:
    // 16 bytes, the zero byte handed over behind them, and spare room so
    // that a library writing past its 16 bytes does not reach other memory.
    std::array<char, 256> buffer_{};
};

} // namespace lineview
