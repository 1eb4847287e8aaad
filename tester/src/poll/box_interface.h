// SPDX-License-Identifier: MIT
// The caller-ID box as Test's logic sees it; tests put a fake in its place.
// Kept apart from LibraryBox (box.h) so that logic and its tests compiled
// without the driver library never see a call into it. Each method is named
// after the function it stands for (receiveCID: BX_ReceiveCID).
#pragma once

#include <cstdint>

namespace tester {

class Box {
public:
    virtual ~Box() = default;
    virtual int32_t init() = 0;
    virtual int32_t setType(int32_t type) = 0;
    virtual int32_t getCount() = 0;
    virtual int32_t receiveCID(int32_t line, char* buffer) = 0;
};

} // namespace tester
