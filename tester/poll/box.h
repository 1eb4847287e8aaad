// The caller-ID box as Test's logic sees it. LibraryBox forwards to the
// driver library; tests put a fake in its place.
#pragma once

#include <cidbox.h>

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

class LibraryBox final : public Box {
public:
    int32_t init() override { return BX_Init(); }
    int32_t setType(int32_t type) override { return BX_SetType(type); }
    int32_t getCount() override { return BX_GetCount(); }
    int32_t receiveCID(int32_t line, char* buffer) override { return BX_ReceiveCID(line, buffer); }
};

} // namespace tester
