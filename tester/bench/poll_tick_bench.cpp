// SPDX-License-Identifier: MIT
// Time of one poll tick: a sixteen-line box in which every line delivers a
// number into a list that starts with 399 lines (so resets happen on the
// way), the tick with one call, and the idle tick. Into a plain in-memory log and into a real
// QListWidget offscreen (the tick alone, and the tick with the layout and
// repaint that the event loop does after it).
#include "lbmsg_font.h"
#include "list_widget_log.h"
#include "memory_log.h"
#include "poll_tick.h"
#include "steady_box.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

namespace tester::bench {
namespace {

QString timeText()
{
    return QStringLiteral("14:03:27");
}

void fill(QListWidget& list, int lines)
{
    list.clear();
    for (int k = 0; k < lines; ++k)
        list.addItem(QStringLiteral("line %1").arg(k));
}

template <class TheBox> void tickIntoMemory(benchmark::State& state)
{
    TheBox box;
    MemoryLog log(399);
    PollTick poll(box, log, timeText);
    int32_t lineCount = 0;
    for (auto _ : state)
        poll.run(lineCount);
}

// uniformRows: the list told that every line has the same height (true of
// LBMsg's one-line texts in one face), so it need not measure every line.
template <class TheBox>
void tickIntoListWidget(benchmark::State& state, bool withRepaint, bool uniformRows = false)
{
    QListWidget list;
    list.resize(314, 282);
    list.setFont(lbMsgFont());
    list.setUniformItemSizes(uniformRows);
    list.show();
    fill(list, 399);
    QApplication::processEvents();
    TheBox box;
    ListWidgetLog log(&list);
    PollTick poll(box, log, timeText);
    int32_t lineCount = 0;
    for (auto _ : state) {
        poll.run(lineCount);
        if (withRepaint) {
            list.viewport()->repaint();
            QApplication::processEvents();
        }
    }
}

void BM_SixteenNumbers_MemoryLog(benchmark::State& s)
{
    tickIntoMemory<EveryLineCallingBox>(s);
}
void BM_SixteenNumbers_ListWidget(benchmark::State& s)
{
    tickIntoListWidget<EveryLineCallingBox>(s, false);
}
void BM_SixteenNumbers_ListWidgetRepaint(benchmark::State& s)
{
    tickIntoListWidget<EveryLineCallingBox>(s, true);
}
void BM_SixteenNumbers_ListWidgetUniformRows(benchmark::State& s)
{
    tickIntoListWidget<EveryLineCallingBox>(s, false, true);
}
void BM_OneNumber_MemoryLog(benchmark::State& s)
{
    tickIntoMemory<OneLineCallingBox>(s);
}
void BM_OneNumber_ListWidget(benchmark::State& s)
{
    tickIntoListWidget<OneLineCallingBox>(s, false);
}
void BM_OneNumber_ListWidgetUniformRows(benchmark::State& s)
{
    tickIntoListWidget<OneLineCallingBox>(s, false, true);
}
void BM_Idle_MemoryLog(benchmark::State& s)
{
    tickIntoMemory<IdleBox>(s);
}
void BM_Idle_ListWidget(benchmark::State& s)
{
    tickIntoListWidget<IdleBox>(s, false);
}

BENCHMARK(BM_SixteenNumbers_MemoryLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixteenNumbers_ListWidget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixteenNumbers_ListWidgetRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixteenNumbers_ListWidgetUniformRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneNumber_MemoryLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneNumber_ListWidget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneNumber_ListWidgetUniformRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Idle_MemoryLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Idle_ListWidget)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tester::bench

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
