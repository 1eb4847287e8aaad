// SPDX-License-Identifier: MIT
// An in-memory message log that behaves like a list box: clearing it also
// drops the selection. It remembers the most lines it ever held.
#pragma once

#include "poll_tick.h"

#include <algorithm>
#include <new>
#include <vector>

namespace tester::test {

class FakeLog final : public MessageLog {
public:
    explicit FakeLog(int initialLines = 0)
    {
        for (int k = 0; k < initialLines; ++k)
            lines.push_back(QStringLiteral("initial %1").arg(k));
        most = initialLines;
    }

    int count() const override { return static_cast<int>(lines.size()); }
    void clear() override
    {
        lines.clear();
        selected = -1;
    }
    void append(const QString& line) override
    {
        if (++appends == throwOnAppend)
            throw std::bad_alloc();
        lines.push_back(line);
        most = std::max(most, count());
    }
    void select(int index) override
    {
        if (index < 0 || index >= count())
            ++badSelects;
        selected = index;
    }

    std::vector<QString> lines;
    int selected = -1;
    int most = 0;
    int badSelects = 0;
    int appends = 0;
    int throwOnAppend = 0; // the n-th append throws (0: never)
};

} // namespace tester::test
