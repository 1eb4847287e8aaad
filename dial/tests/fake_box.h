// SPDX-License-Identifier: MIT
// fake_box.h - a scripted box and a recording window for the dial logic tests.
#pragma once

#include "dial_box.h"
#include "dial_logic.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dial {

// Round 0 is the set-up's BX_GetCount, round 1 the first tick, and so on.
struct Answer {
    int round;
    int32_t line;
    int32_t result;
    std::string bytes; // written as given, no zero byte added
};

class FakeBox final : public DialBox {
public:
    FakeBox(std::vector<int32_t> counts, const std::vector<Answer>& answers)
        : counts_(std::move(counts))
    {
        for (const Answer& a : answers)
            answers_[{a.round, a.line}] = a;
    }

    int32_t init() override
    {
        trace += "init ";
        return 0;
    }
    int32_t setType(int32_t type) override
    {
        trace += "type" + std::to_string(type) + " ";
        return 0;
    }
    int32_t getCount() override
    {
        trace += "count ";
        ++round_;
        const size_t at = std::min(static_cast<size_t>(round_), counts_.size() - 1);
        return counts_[at];
    }
    int32_t receiveCID(int32_t line, char* buffer) override
    {
        trace += "ask" + std::to_string(line) + " ";
        const auto it = answers_.find({round_, line});
        if (it == answers_.end())
            return 0;
        // The bytes as a box wrote them, with or without their terminator.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        std::memcpy(buffer, it->second.bytes.data(), it->second.bytes.size());
        return it->second.result;
    }

    std::string trace; // every call and timer start, in order

private:
    std::vector<int32_t> counts_; // the last one holds from then on
    std::map<std::pair<int, int32_t>, Answer> answers_;
    int round_ = -1;
};

class FakeControls final : public DialControls {
public:
    explicit FakeControls(std::string& trace) : trace_(trace) {}

    void setDlgItemText(int controlId, const char* text) override
    {
        (controlId == IDC_COUNT ? label : field).emplace_back(text);
    }
    void setTimer(int timerId, int periodMs) override
    {
        trace_ += "timer" + std::to_string(timerId) + "/" + std::to_string(periodMs) + " ";
    }

    std::vector<std::string> label; // GB2312 texts written into IDC_COUNT
    std::vector<std::string> field; // GB2312 texts written into IDC_NUMBER

private:
    std::string& trace_;
};

} // namespace dial
