// SPDX-License-Identifier: MIT
// A scripted box for the poll tick's tests: round k (the k-th BX_GetCount)
// answers with its own count and per-line answers, and every call is traced.
#pragma once

#include "box_interface.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tester::test {

struct Answer {
    int32_t result = 0;
    std::string bytes;   // written to the buffer exactly as given (no zero added)
    bool throws = false; // the call throws instead of answering
};

// A well-behaved driver's answer: the number's length, its bytes and a zero.
inline Answer number(const std::string& text)
{
    return {static_cast<int32_t>(text.size()), text + std::string(1, '\0')};
}
inline Answer raw(int32_t result, const std::string& bytes)
{
    return {result, bytes};
}
inline Answer boxError()
{
    return {-1, {}};
}
inline Answer throwing()
{
    return {0, {}, true};
}

struct Round {
    int32_t count = 4;
    std::map<int32_t, Answer> answers; // lines not named answer 0, buffer untouched
    bool countThrows = false;
};

class FakeBox final : public Box {
public:
    FakeBox(std::vector<Round> rounds, std::string& trace)
        : rounds_(std::move(rounds)), trace_(trace)
    {}

    int32_t init() override { return 0; }
    int32_t setType(int32_t) override { return 0; }

    int32_t getCount() override
    {
        trace_ += " C";
        ++round_;
        if (current().countThrows)
            throw std::runtime_error("count failed");
        return current().count;
    }

    int32_t receiveCID(int32_t line, char* buffer) override
    {
        trace_ += ' ' + std::to_string(line);
        const auto found = current().answers.find(line);
        if (found == current().answers.end())
            return 0;
        const Answer& answer = found->second;
        if (answer.throws)
            throw 42; // not even a std::exception
        // Plays the driver: it may write more than 16 bytes when told to, with
        // or without a terminator.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        std::memcpy(buffer, answer.bytes.data(), answer.bytes.size());
        return answer.result;
    }

private:
    const Round& current() const
    {
        static const Round none{0, {}, false};
        return round_ >= 1 && round_ <= rounds_.size() ? rounds_[round_ - 1] : none;
    }

    std::vector<Round> rounds_;
    std::string& trace_;
    std::size_t round_ = 0;
};

} // namespace tester::test
