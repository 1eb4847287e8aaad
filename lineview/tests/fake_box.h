// SPDX-License-Identifier: MIT
// A box for the logic tests: answers from a script of ticks, records every
// call and checks that each BX_ReceiveCID finds the zero byte behind the
// caller's 16 bytes.
#pragma once

#include "box.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lineview::test {

struct Answer {
    std::int32_t result = 0;
    std::optional<std::string> bytes; // written exactly as given, nothing added
};

// A number as the library writes it: the characters and a zero byte.
inline Answer number(const std::string& text)
{
    return {static_cast<std::int32_t>(text.size()), text + std::string(1, '\0')};
}

inline Answer result(std::int32_t value, std::optional<std::string> bytes = std::nullopt)
{
    return {value, std::move(bytes)};
}

class FakeBox final : public Box {
public:
    struct Call {
        std::string function;
        std::int32_t arg = 0;
    };

    // Results of BX_GetCount in order; the last one repeats.
    std::vector<std::int32_t> counts{4};
    // Answers of BX_ReceiveCID by round (a round begins at each BX_GetCount;
    // the load's read is round 1) and line; unlisted asks answer 0.
    std::map<std::pair<int, int>, Answer> answers;

    std::vector<Call> calls;
    bool terminatorAlwaysThere = true;

    std::int32_t init() override { return record("BX_Init", 0, 0); }
    std::int32_t setType(std::int32_t type) override { return record("BX_SetType", type, 0); }
    std::int32_t getCount() override
    {
        std::int32_t count = counts.at(std::min<std::size_t>(round_, counts.size() - 1));
        ++round_;
        return record("BX_GetCount", 0, count);
    }
    std::int32_t receiveCID(std::int32_t line, char* buffer) override
    {
        if (buffer[16] != '\0')
            terminatorAlwaysThere = false;
        auto it = answers.find({round_, line});
        if (it == answers.end())
            return record("BX_ReceiveCID", line, 0);
        if (it->second.bytes)
            std::memcpy(buffer, it->second.bytes->data(), it->second.bytes->size());
        return record("BX_ReceiveCID", line, it->second.result);
    }
    std::int32_t free() override { return record("BX_Free", 0, 0); }

    // The lines asked since the call with index `from`.
    std::vector<int> linesAskedSince(std::size_t from) const
    {
        std::vector<int> lines;
        for (std::size_t k = from; k < calls.size(); ++k)
            if (calls[k].function == "BX_ReceiveCID")
                lines.push_back(calls[k].arg);
        return lines;
    }

    std::size_t count(const std::string& function) const
    {
        std::size_t n = 0;
        for (const Call& call : calls)
            n += call.function == function;
        return n;
    }

private:
    std::int32_t record(const char* function, std::int32_t arg, std::int32_t value)
    {
        calls.push_back({function, arg});
        return value;
    }

    int round_ = 0;
};

} // namespace lineview::test
