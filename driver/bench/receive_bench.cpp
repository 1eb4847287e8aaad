// SPDX-License-Identifier: MIT
// Nanoseconds per BX_ReceiveCID and BX_GetCount on the simulated box, the
// two calls every program makes at every poll (dial: every line, 50 times
// a second). Each figure is the median of 10 repetitions. Beside them, the
// price of the lock that makes the operations safe from any thread: the
// same answer from the backend without the lock, the lock alone, and the
// call with several threads polling at once.
#include "cidbox.h"

#include "core/diag.h"
#include "sim/sim_backend.h"
#include "sim/sim_box.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

void ReceiveNothingNew(benchmark::State& state)
{
    char buffer[CIDBOX_BUFFER_SIZE];
    int32_t line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BX_ReceiveCID(line, buffer));
        line = (line + 1) & 3;
    }
}
BENCHMARK(ReceiveNothingNew)->Repetitions(10)->ReportAggregatesOnly(true);
// Several threads polling at once: each call waits for the others' lock.
BENCHMARK(ReceiveNothingNew)->Threads(2)->Threads(4)->Repetitions(10)->ReportAggregatesOnly(true);

// The baseline: the simulated box's own answer, as the library gives it,
// without the lock around it.
void ReceiveNothingNewWithoutTheLock(benchmark::State& state)
{
    auto backend = cidbox::makeSimBackend();
    backend->init();
    char buffer[CIDBOX_BUFFER_SIZE];
    int32_t line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend->receive(line, buffer));
        line = (line + 1) & 3;
    }
}
BENCHMARK(ReceiveNothingNewWithoutTheLock)->Repetitions(10)->ReportAggregatesOnly(true);

// The lock alone, taken and given back with no one else wanting it.
void LockAlone(benchmark::State& state)
{
    static std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(LockAlone)->Repetitions(10)->ReportAggregatesOnly(true);

void GetCount(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BX_GetCount());
}
BENCHMARK(GetCount)->Repetitions(10)->ReportAggregatesOnly(true);

// One poll of a four-line box with nothing new: what a program's tick costs.
void PollTick(benchmark::State& state)
{
    char buffer[CIDBOX_BUFFER_SIZE];
    for (auto _ : state) {
        const int32_t n = BX_GetCount();
        for (int32_t line = 0; line < n; ++line)
            if (BX_ReceiveCID(line, buffer) < 0)
                break;
    }
}
BENCHMARK(PollTick)->Repetitions(10)->ReportAggregatesOnly(true);

// A number placed (as cidbox sim call does, under the file lock) and
// received: the price of one call end to end, without process start.
void PlaceAndReceive(benchmark::State& state)
{
    std::string error;
    auto box = cidbox::sim::SimBox::open(cidbox::reportAlways, &error);
    if (!box) {
        state.SkipWithError(error.c_str());
        return;
    }
    char buffer[CIDBOX_BUFFER_SIZE];
    for (auto _ : state) {
        box->placeCall(1, "13800138000", cidbox::reportAlways);
        benchmark::DoNotOptimize(BX_ReceiveCID(1, buffer));
    }
}
BENCHMARK(PlaceAndReceive)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // A box of its own, in a fresh runtime folder.
    char dir[] = "/tmp/cidbox-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 1;
    ::setenv("XDG_RUNTIME_DIR", dir, 1);
    ::unsetenv("CIDBOX_DEVICE");
    BX_Init();
    BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    BX_Free();
    const std::string box = std::string(dir) + "/cidbox";
    ::unlink((box + "/sim-box").c_str());
    ::rmdir(box.c_str());
    ::rmdir(dir);
    return 0;
}
