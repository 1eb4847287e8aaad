// SPDX-License-Identifier: MIT
// One source of caller-ID numbers behind the five operations: the simulated
// box, a set of voice modems, or a missing box. The exported functions in
// the driver forward to exactly one Backend chosen from the device setting.
#pragma once

#include "cidbox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace cidbox {

class Backend {
public:
    virtual ~Backend() = default;

    virtual void init() = 0;                // BX_Init
    virtual void setType(int32_t type) = 0; // BX_SetType
    virtual int32_t lineCount() = 0;        // BX_GetCount
    // BX_ReceiveCID: -1, 0, or n with n characters and a zero byte written
    // to out; never writes more than CIDBOX_BUFFER_SIZE bytes; never blocks.
    virtual int32_t receive(int32_t line, char out[CIDBOX_BUFFER_SIZE]) = 0;
    virtual void release() = 0; // BX_Free
};

} // namespace cidbox
