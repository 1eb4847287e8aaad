// BX_ReceiveCID of the real libcidbox.so.1 on two fake modems: the cost of
// a poll (it must stay a queue look-up, never device I/O), and the time
// from the last byte of a call on the pty to the number being available.
#include "fake_modem.h"

#include "cidbox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using cidbox::modem::testing::FakeModem;
using cidbox::modem::testing::TempRuntimeDir;
using namespace std::chrono_literals;

struct TwoModems {
    TempRuntimeDir runtime;
    FakeModem first, second;
    TwoModems()
    {
        ::setenv("CIDBOX_DEVICE", ("modem:" + first.path() + "," + second.path()).c_str(), 1);
        BX_Init();
        BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);
        if (!first.waitCallerIdOn(10s) || !second.waitCallerIdOn(10s)) std::abort();
    }
    ~TwoModems() { BX_Free(); }
};

TwoModems& modems()
{
    static auto* m = new TwoModems;  // lives to the end; freed by the OS
    return *m;
}

void BM_ReceiveCID_NothingNew(benchmark::State& state)
{
    modems();
    char buf[CIDBOX_BUFFER_SIZE];
    int32_t line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BX_ReceiveCID(line, buf));
        line ^= 1;
    }
}
BENCHMARK(BM_ReceiveCID_NothingNew)->Repetitions(5)->ReportAggregatesOnly(true);

// From the last byte of "RING / NMBR = ..." written to the pty until
// BX_ReceiveCID on that line returns the number (polled without pause).
void BM_CallToNumberLatency(benchmark::State& state)
{
    auto& m = modems();
    char buf[CIDBOX_BUFFER_SIZE];
    int serial = 0;
    for (auto _ : state) {
        const std::string number = std::to_string(5550000 + (serial++ % 10000));
        const auto start = std::chrono::steady_clock::now();
        m.second.send("RING\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = " + number + "\r\n");
        while (BX_ReceiveCID(1, buf) <= 0) {
            if (std::chrono::steady_clock::now() - start > 5s) {
                state.SkipWithError("the number never came");
                return;
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(BM_CallToNumberLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
