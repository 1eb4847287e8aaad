// SPDX-License-Identifier: MIT
// cid_box.h - DialBox on the driver library libcidbox.so.1.
//
// dial is linked against the library, so the loader binds these four
// functions when the program starts; without them it does not start.
#pragma once

#include "dial_box.h"

#include <cidbox.h>

namespace dial {

class CidBox final : public DialBox {
public:
    int32_t init() override { return BX_Init(); }
    int32_t setType(int32_t type) override { return BX_SetType(type); }
    int32_t getCount() override { return BX_GetCount(); }
    int32_t receiveCID(int32_t line, char* buffer) override { return BX_ReceiveCID(line, buffer); }
};

} // namespace dial
