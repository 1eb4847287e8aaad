// SPDX-License-Identifier: MIT
// dial_box.h - the four box operations the dial demo calls.
#pragma once

#include <cstdint>

namespace dial {

// The box as the poll logic sees it; the program hands it the real driver
// (CidBox), the tests a fake. Each method is named after the function it
// stands for (receiveCID: BX_ReceiveCID).
class DialBox {
public:
    virtual ~DialBox() = default;
    virtual int32_t init() = 0;
    virtual int32_t setType(int32_t type) = 0;
    virtual int32_t getCount() = 0;
    virtual int32_t receiveCID(int32_t line, char* buffer) = 0;
};

} // namespace dial
