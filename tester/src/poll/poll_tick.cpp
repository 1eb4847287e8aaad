// SPDX-License-Identifier: MIT
#include "poll_tick.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tester {

namespace {

// A driver that writes more than it may still lands in our own memory: the
// box is handed the first kBufferSize bytes of this larger array, and the
// tick never reads past those.
constexpr std::size_t kBackingSize = 256;

bool isBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

PollTick::PollTick(Box& box, MessageLog& log, std::function<QString()> timeText)
    : box_(box), log_(log), timeText_(std::move(timeText))
{}

void PollTick::run(int32_t& lineCount) noexcept
{
    toSelect_ = -1;
    try {
        tick(lineCount);
    } catch (...) {
        // A failing tick is dropped without a message; the next one starts afresh.
    }
    // The last number line is selected once, when the tick ends: the list
    // then looks as it would after selecting each line as it came, and lays
    // itself out once, not once a number.
    try {
        log_.flush();
        if (toSelect_ >= 0)
            log_.select(toSelect_);
    } catch (...) {
    }
}

void PollTick::tick(int32_t& lineCount)
{
    const QString timeText = timeText_ ? timeText_() : QString();

    lineCount = box_.getCount();
    const int32_t count = lineCount;

    // One buffer for every line of the tick; it is not cleared between lines,
    // so a driver that writes fewer bytes than it reports shows leftovers.
    std::array<char, kBackingSize> backing{};
    char* const buffer = backing.data();

    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = box_.receiveCID(i, buffer);
        if (r == 0)
            continue;
        if (r < 0) {
            // -1 is the box error. Any other negative result is outside the
            // driver's contract and is taken as a box error too: the line is
            // reported and the tick ends, so a broken driver shows in the log.
            add(QStringLiteral("线") + QString::number(i) + QStringLiteral("CID:") +
                QStringLiteral("系统错误") + timeText);
            return;
        }
        // A result beyond the buffer (16 or more) would put the zero outside
        // it: the number is then its first kNumberMax bytes.
        const int32_t end = std::min(r, kNumberMax);
        buffer[end] = '\0';
        const char* first = buffer;
        const char* last = buffer + std::strlen(buffer);
        while (first < last && isBlankOrControl(*first))
            ++first;
        while (last > first && isBlankOrControl(last[-1]))
            --last;
        const QString number = decoder_.decode(first, static_cast<std::size_t>(last - first));

        add(QStringLiteral("线") + QString::number(i) + QStringLiteral(":") +
            QStringLiteral("来电号码:") + number);
        toSelect_ = log_.count() - 1;
    }
}

void PollTick::add(const QString& line)
{
    if (log_.count() >= kListLimit) {
        log_.clear();
        toSelect_ = -1; // the emptied list has no selection
    }
    log_.append(line);
}

} // namespace tester
