// SPDX-License-Identifier: MIT
// A box that answers a fixed line count and writes every call into a trace
// shared with the other fakes of a test, so one list shows their order.
#pragma once

#include "box_interface.h"
#include "qt_printers.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tester::test {

class RecordingBox final : public Box {
public:
    explicit RecordingBox(QStringList& trace, int32_t count = 4) : trace_(trace), count_(count) {}

    int32_t init() override
    {
        trace_ << QStringLiteral("BX_Init");
        return 0;
    }
    int32_t setType(int32_t type) override
    {
        trace_ << QStringLiteral("BX_SetType %1").arg(type);
        return 0;
    }
    int32_t getCount() override
    {
        trace_ << QStringLiteral("BX_GetCount");
        return count_;
    }
    int32_t receiveCID(int32_t line, char*) override
    {
        trace_ << QStringLiteral("BX_ReceiveCID %1").arg(line);
        return 0;
    }
    void setCount(int32_t count) { count_ = count; }

private:
    QStringList& trace_;
    int32_t count_;
};

} // namespace tester::test
