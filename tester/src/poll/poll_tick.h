// SPDX-License-Identifier: MIT
// The poll tick of Test: once a second, ask every line of the box and log
// each calling number, or a box error with the time, as one line.
#pragma once

#include "box_interface.h"
#include "gb_decoder.h"

#include <QString>

#include <cidbox.h>

#include <cstdint>
#include <functional>

namespace tester {

// The four list operations the tick needs; the real one wraps LBMsg.
class MessageLog {
public:
    virtual ~MessageLog() = default;
    virtual int count() const = 0;
    virtual void clear() = 0;
    virtual void append(const QString& line) = 0;
    virtual void select(int index) = 0; // also scrolls it into view
    // The tick has ended: every line appended shows from now on.
    virtual void flush() {}
};

class PollTick {
public:
    // A list that holds this many lines or more is emptied before the next
    // line is added.
    static constexpr int kListLimit = 400;
    // The caller-number buffer handed to the box: a number of at most
    // kNumberMax bytes and the zero byte behind it.
    static constexpr int kBufferSize = CIDBOX_BUFFER_SIZE;
    static constexpr int kNumberMax = CIDBOX_NUMBER_MAX;

    PollTick(Box& box, MessageLog& log, std::function<QString()> timeText);

    // One tick. lineCount is the main window's line count, re-read here.
    // Never throws: an exception inside the tick is dropped.
    void run(int32_t& lineCount) noexcept;

private:
    void tick(int32_t& lineCount);
    void add(const QString& line);

    Box& box_;
    MessageLog& log_;
    std::function<QString()> timeText_;
    GbDecoder decoder_;
    int toSelect_ = -1; // the line to select when the tick ends
};

} // namespace tester
