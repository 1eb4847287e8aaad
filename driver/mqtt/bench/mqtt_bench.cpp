// SPDX-License-Identifier: MIT
// mqtt_bench [CALLS]: calls through simulated box -> cidbox publish ->
// mosquitto on loopback -> the mqtt: backend in reading processes, as users
// run them. Calls are placed from this process straight into the simulated
// boxes (as `cidbox sim call` does, without starting a process per call),
// stamped with CLOCK_MONOTONIC; each reader stamps each number as
// BX_ReceiveCID gives it. Prints, per run, the rate asked and got, calls
// lost or given twice, and the median and 99th-percentile latency.
#include "broker.h"
#include "site.h"

#include "core/diag.h"
#include "sim/sim_box.h"

#include <cidbox_test/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using cidbox::mqtt::testing::Broker;
using cidbox::mqtt::testing::Site;
using cidbox::test::Process;

long long nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

struct Box {
    std::unique_ptr<Site> site;
    std::unique_ptr<cidbox::sim::SimBox> sim;
    std::unique_ptr<Process> publisher;
    std::vector<Process> readers;
};

struct Result {
    double askedRate = 0, gotRate = 0;
    size_t placed = 0, received = 0, lost = 0, twice = 0;
    double medianMs = 0, p99Ms = 0;
};

// The number of call i: "8" and the index, so that every call is told apart.
std::string numberOf(size_t i)
{
    return "8" + std::to_string(1'000'000 + i);
}

Result run(const char* what, size_t publishers, size_t readersPerBox, size_t calls, double rate)
{
    Broker broker;
    std::vector<Box> boxes(publishers);
    const auto quiet = [](const std::string&) {};
    for (size_t b = 0; b < publishers; ++b) {
        Box& box = boxes[b];
        box.site = std::make_unique<Site>();
        ::setenv("XDG_RUNTIME_DIR", box.site->env.runtimeDir().c_str(), 1);
        std::string error;
        box.sim = cidbox::sim::SimBox::open(quiet, &error);
        if (!box.sim) {
            std::fprintf(stderr, "mqtt_bench: %s\n", error.c_str());
            std::exit(1);
        }
        box.sim->setLines(16, quiet);
        const std::string name = "shop" + std::to_string(b);
        box.publisher = std::make_unique<Process>(
            box.site->start({"publish", "--broker", broker.url(), "--box", name}));
        if (!box.publisher->waitForStderr("connected to ", 30s)) {
            std::fprintf(stderr, "mqtt_bench: the publisher did not connect: %s\n",
                         box.publisher->stderrText().c_str());
            std::exit(1);
        }
        for (size_t r = 0; r < readersPerBox; ++r) {
            box.readers.push_back(box.site->follow(broker.url() + "/cidbox/" + name, true));
        }
    }
    for (auto& box : boxes)
        for (auto& r : box.readers)
            if (!r.waitForStdout("count 16\n", 60s)) {
                std::fprintf(stderr, "mqtt_bench: a reader did not start: %s\n",
                             r.stderrText().c_str());
                std::exit(1);
            }

    std::vector<long long> placedAt(calls);
    const long long start = nowNs();
    const double interval = 1e9 / rate;
    for (size_t i = 0; i < calls; ++i) {
        const long long due = start + static_cast<long long>(interval * static_cast<double>(i));
        while (nowNs() < due) {
            if (due - nowNs() > 200'000)
                std::this_thread::sleep_for(100us);
        }
        Box& box = boxes[i % publishers];
        placedAt[i] = nowNs();
        box.sim->placeCall(static_cast<uint32_t>((i / publishers) % 16), numberOf(i), quiet);
    }
    const long long placedEnd = nowNs();

    size_t readers = 0;
    for (auto& box : boxes)
        readers += box.readers.size();
    const size_t expected = calls * readersPerBox;
    auto countLines = [&] {
        size_t n = 0;
        for (auto& box : boxes)
            for (auto& r : box.readers) {
                const std::string out = r.stdoutText();
                n += static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
            }
        return n;
    };
    // Every reader printed "count 16" once; then one line per call.
    cidbox::test::waitUntil([&] { return countLines() >= expected + readers; }, 30s, 20ms);

    Result res;
    res.askedRate = rate;
    res.placed = calls;
    std::vector<double> latencies;
    long long lastReceived = placedEnd;
    for (size_t b = 0; b < publishers; ++b)
        for (auto& r : boxes[b].readers) {
            std::map<size_t, int> seen;
            std::istringstream in(r.stdoutText());
            int line = 0;
            std::string number;
            long long at = 0;
            std::string text;
            while (std::getline(in, text)) {
                std::istringstream words(text);
                if (!(words >> line >> number >> at) || number.size() < 2)
                    continue;
                const size_t i = std::stoul(number.substr(1)) - 1'000'000;
                if (i >= calls)
                    continue;
                if (++seen[i] == 1) {
                    latencies.push_back(static_cast<double>(at - placedAt[i]) / 1e6);
                    lastReceived = std::max(lastReceived, at);
                }
            }
            size_t mine = 0;
            for (size_t i = b; i < calls; i += publishers)
                mine += seen.count(i);
            res.received += mine;
            res.lost += (calls + publishers - 1 - b) / publishers - mine;
            for (const auto& [i, n] : seen)
                res.twice += static_cast<size_t>(n - 1);
        }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        res.medianMs = latencies[latencies.size() / 2];
        res.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    res.gotRate = static_cast<double>(calls) / (static_cast<double>(lastReceived - start) / 1e9);
    std::printf("| %-26s | %6.0f | %6.0f | %6zu | %7zu | %4zu | %5zu | %6.2f | %6.2f |\n", what,
                res.askedRate, res.gotRate, res.placed, res.received, res.lost, res.twice,
                res.medianMs, res.p99Ms);
    std::fflush(stdout);
    for (auto& box : boxes) {
        for (auto& r : box.readers)
            r.stop(5s);
        box.publisher->stop(5s);
    }
    return res;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t calls = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    if (!Broker::available()) {
        std::fprintf(stderr, "mqtt_bench: mosquitto is not installed\n");
        return 1;
    }
    std::printf("| run (publishers x readers) | asked/s | got/s | placed | received | lost | twice "
                "| median ms | p99 ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (double rate : {2000.0, 5000.0, 10000.0})
        run("1 x 1", 1, 1, calls, rate);
    for (double rate : {100.0, 400.0, 2000.0})
        run("1 x 50", 1, 50, std::max<size_t>(200, calls / 5), rate);
    run("20 x 1 (a reader per box)", 20, 1, calls, 2000.0);
    return 0;
}
