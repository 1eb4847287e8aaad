// SPDX-License-Identifier: MIT
// Boxes that answer the same way at every tick, for timing the poll tick.
#pragma once

#include "box_interface.h"

#include <cstring>

namespace tester::bench {

// Sixteen lines, each with a new eleven-digit number at every ask.
class EveryLineCallingBox final : public Box {
public:
    int32_t init() override { return 0; }
    int32_t setType(int32_t) override { return 0; }
    int32_t getCount() override { return 16; }
    int32_t receiveCID(int32_t, char* buffer) override
    {
        std::memcpy(buffer, "13912345678", 12);
        return 11;
    }
};

// Sixteen lines of which only line 0 has a new number at every ask: the
// common tick with one call.
class OneLineCallingBox final : public Box {
public:
    int32_t init() override { return 0; }
    int32_t setType(int32_t) override { return 0; }
    int32_t getCount() override { return 16; }
    int32_t receiveCID(int32_t line, char* buffer) override
    {
        if (line != 0)
            return 0;
        std::memcpy(buffer, "13912345678", 12);
        return 11;
    }
};

// Sixteen lines with nothing new.
class IdleBox final : public Box {
public:
    int32_t init() override { return 0; }
    int32_t setType(int32_t) override { return 0; }
    int32_t getCount() override { return 16; }
    int32_t receiveCID(int32_t, char*) override { return 0; }
};

} // namespace tester::bench
