// SPDX-License-Identifier: MIT
// A plain in-memory message log, to time the tick without a widget.
#pragma once

#include "poll_tick.h"

#include <QStringList>

namespace tester::bench {

class MemoryLog final : public MessageLog {
public:
    explicit MemoryLog(int lines)
    {
        for (int k = 0; k < lines; ++k)
            lines_.append(QStringLiteral("line %1").arg(k));
    }
    int count() const override { return static_cast<int>(lines_.size()); }
    void clear() override { lines_.clear(); }
    void append(const QString& line) override { lines_.append(line); }
    void select(int index) override { selected_ = index; }

private:
    QStringList lines_;
    int selected_ = -1;
};

} // namespace tester::bench
