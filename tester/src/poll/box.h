// SPDX-License-Identifier: MIT
// The caller-ID box as Test's logic sees it (Box, box_interface.h), and
// LibraryBox, which forwards to the driver library.
#pragma once

#include "box_interface.h"

#include <cidbox.h>

#include <cstdint>

namespace tester {

class LibraryBox final : public Box {
public:
    int32_t init() override { return BX_Init(); }
    int32_t setType(int32_t type) override { return BX_SetType(type); }
    int32_t getCount() override { return BX_GetCount(); }
    int32_t receiveCID(int32_t line, char* buffer) override { return BX_ReceiveCID(line, buffer); }
};

} // namespace tester
