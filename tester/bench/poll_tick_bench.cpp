// SPDX-License-Identifier: MIT
// Time of one poll tick: a sixteen-line box in which every line delivers a
// number into a list that starts with 399 lines (so resets happen on the
// way), the tick with one call, and the idle tick. Into a plain in-memory log and into
// LBMsg's list view offscreen (the tick alone, and the tick with the layout and
// repaint that the event loop does after it).
#include "lbmsg_font.h"
#include "memory_log.h"
#include "poll_tick.h"
#include "steady_box.h"
#include "widgets/message_list.h"
#include "widgets/message_list_log.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace tester::bench {
namespace {

QString timeText()
{
    return QStringLiteral("14:03:27");
}

void fill(MessageList& list, int lines)
{
    QStringList texts;
    for (int k = 0; k < lines; ++k)
        texts << QStringLiteral("line %1").arg(k);
    list.replaceLines(texts);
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

template <class TheBox> void tickIntoListView(benchmark::State& state, bool withRepaint)
{
    MessageList list;
    list.resize(314, 282);
    list.setFont(lbMsgFont());
    list.show();
    fill(list, 399);
    QApplication::processEvents();
    TheBox box;
    MessageListLog log(&list);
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
void BM_SixteenNumbers_ListView(benchmark::State& s)
{
    tickIntoListView<EveryLineCallingBox>(s, false);
}
void BM_SixteenNumbers_ListViewRepaint(benchmark::State& s)
{
    tickIntoListView<EveryLineCallingBox>(s, true);
}
void BM_OneNumber_MemoryLog(benchmark::State& s)
{
    tickIntoMemory<OneLineCallingBox>(s);
}
void BM_OneNumber_ListView(benchmark::State& s)
{
    tickIntoListView<OneLineCallingBox>(s, false);
}
void BM_Idle_MemoryLog(benchmark::State& s)
{
    tickIntoMemory<IdleBox>(s);
}
void BM_Idle_ListView(benchmark::State& s)
{
    tickIntoListView<IdleBox>(s, false);
}

BENCHMARK(BM_SixteenNumbers_MemoryLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixteenNumbers_ListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixteenNumbers_ListViewRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneNumber_MemoryLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneNumber_ListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Idle_MemoryLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Idle_ListView)->Unit(benchmark::kMicrosecond);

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
