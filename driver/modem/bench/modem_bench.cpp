// SPDX-License-Identifier: MIT
// BX_ReceiveCID of the real libcidbox.so.1 on two fake modems: the cost of
// a poll (it must stay a queue look-up, never device I/O), and the time
// from the last byte of a call on the pty to the number being available;
// the caller-ID stream alone on its longest input, on one core; and the
// time from a replugged modem's node appearing to its first call.
#include "call_tracker.h"
#include "cid_fixtures.h"
#include "fake_modem.h"

#include "cidbox.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using cidbox::modem::testkit::FakeModem;
using cidbox::modem::testkit::TempRuntimeDir;
using namespace std::chrono_literals;

struct TwoModems {
    TempRuntimeDir runtime;
    FakeModem first, second;
    TwoModems()
    {
        ::setenv("CIDBOX_DEVICE", ("modem:" + first.path() + "," + second.path()).c_str(), 1);
        BX_Init();
        BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);
        if (!first.waitCallerIdOn(10s) || !second.waitCallerIdOn(10s))
            std::abort();
    }
    ~TwoModems() { BX_Free(); }
};

TwoModems& modems()
{
    static auto* m = new TwoModems; // lives to the end; freed by the OS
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
BENCHMARK(BM_CallToNumberLatency)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The longest line the parser takes whole: an MDMF packet of 255 bytes
// (date, a 15-digit number, a 226-character name) as 516 hex digits, each
// behind a RING so that every one is a call. Lines per second, one core.
void BM_ParserLongestLine(benchmark::State& state)
{
    using namespace cidbox::modem;
    const std::string name(226, 'N');
    const std::string line = "RING\r\n" +
                             fixtures::hex(fixtures::mdmf(
                                 {{0x01, "03211405"}, {0x02, "123456789012345"}, {0x07, name}})) +
                             "\r\n";
    CallerIdStream stream;
    auto now = Clock::now();
    std::size_t calls = 0;
    for (auto _ : state) {
        now += std::chrono::milliseconds(1);
        for (const auto& e : stream.push(line, now))
            calls += e.number ? 1 : 0;
    }
    if (calls != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a call was lost");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ParserLongestLine)->Repetitions(5)->ReportAggregatesOnly(true);

// The usual formatted block, for comparison with the longest line.
void BM_ParserFormattedBlock(benchmark::State& state)
{
    using namespace cidbox::modem;
    const std::string block =
        "RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5551212\r\nNAME = DOE JOHN\r\n\r\n";
    CallerIdStream stream;
    auto now = Clock::now();
    for (auto _ : state) {
        now += std::chrono::milliseconds(1);
        benchmark::DoNotOptimize(stream.push(block, now));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ParserFormattedBlock)->Repetitions(5)->ReportAggregatesOnly(true);

// A USB modem pulled out and plugged in again: from its node (here the
// link udev makes) appearing to the first call from BX_ReceiveCID. The
// library then reopens, resets and sets up the modem; the fake modem rings
// as soon as caller-ID is on. Runs last: it opens the box anew.
void BM_ReplugToFirstCall(benchmark::State& state)
{
    using cidbox::modem::testkit::DeviceLink;
    using cidbox::modem::testkit::FakeModemConfig;
    TempRuntimeDir runtime;
    DeviceLink link(runtime.path() + "/modem0");
    auto modem = std::make_unique<FakeModem>();
    link.pointTo(modem->path());
    ::setenv("CIDBOX_DEVICE", ("modem:" + link.path()).c_str(), 1);
    BX_Init();
    if (!modem->waitCallerIdOn(10s)) {
        state.SkipWithError("the modem was never set up");
        return;
    }
    char buf[CIDBOX_BUFFER_SIZE];
    FakeModemConfig ringing;
    ringing.afterCallerIdOn = "RING\r\nNMBR = 5551212\r\n";
    for (auto _ : state) {
        modem->unplug();
        link.remove();
        const auto gone = std::chrono::steady_clock::now();
        while (BX_ReceiveCID(0, buf) != -1)
            if (std::chrono::steady_clock::now() - gone > 10s) {
                state.SkipWithError("the unplug was never seen");
                return;
            }
        std::this_thread::sleep_for(50ms); // unplugged for a while, as a person does
        auto next = std::make_unique<FakeModem>(ringing);
        const auto start = std::chrono::steady_clock::now();
        link.pointTo(next->path());
        while (BX_ReceiveCID(0, buf) <= 0)
            if (std::chrono::steady_clock::now() - start > 15s) {
                state.SkipWithError("no call after the replug");
                return;
            }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        modem = std::move(next);
    }
    BX_Free();
}
BENCHMARK(BM_ReplugToFirstCall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
