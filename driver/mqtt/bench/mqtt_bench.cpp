// SPDX-License-Identifier: MIT
// mqtt_bench [CALLS] [--repeat N] [--only TEXT]: calls through simulated
// box -> cidbox publish -> mosquitto on loopback -> the mqtt: backend in
// reading processes, as users run them. Calls are placed from this process
// straight into the simulated boxes (as `cidbox sim call` does, without
// starting a process per call), stamped with the clock; each reader stamps
// each number as BX_ReceiveCID gives it. Prints, per run, the load average
// at its start, the rate asked and got, calls lost or given twice, and the
// median and 99th-percentile latency; with --repeat, the median of the runs.
//
// The "mosquitto_sub" rows read with the broker's own client instead of
// the library (the same QoS 1 sessions), to tell the broker's fan-out from
// the reader's costs.
//
// A run whose broker, publisher or reader fails, or that receives nothing,
// ends the bench with status 1 and says why: never an empty row.
#include "broker.h"
#include "site.h"

#include "core/diag.h"
#include "sim/sim_box.h"

#include <cidbox_test/environment.h>
#include <cidbox_test/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using cidbox::mqtt::testkit::Broker;
using cidbox::mqtt::testkit::Site;
using cidbox::test::Environment;
using cidbox::test::Process;

long long nowNs(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string one;
    f >> one;
    return one;
}

struct Spec {
    std::string name;
    size_t publishers = 1;
    size_t readersPerBox = 1;
    size_t calls = 0;
    double rate = 0;
    bool mosquittoSub = false; // readers are mosquitto_sub, not the library
};

struct Box {
    std::unique_ptr<Site> site;
    std::unique_ptr<cidbox::sim::SimBox> sim;
    std::unique_ptr<Process> publisher;
    std::vector<Process> readers;
};

// CPU seconds (user and system) of one thread, or of every thread of `pid`
// but its main one when tid is 0.
double cpuSeconds(int pid, int tid)
{
    auto of = [](const std::string& statPath) {
        std::ifstream f(statPath);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            return 0.0;
        std::istringstream words(text.substr(close + 2));
        std::string w;
        double ticks = 0;
        for (int i = 0; i <= 12 && words >> w; ++i)
            if (i == 11 || i == 12)
                ticks += std::stod(w);
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    };
    const std::string task = "/proc/" + std::to_string(pid) + "/task/";
    if (tid != 0)
        return of(task + std::to_string(tid) + "/stat");
    double sum = 0;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator(task, ec))
        if (t.path().filename() != std::to_string(pid))
            sum += of(t.path().string() + "/stat");
    return sum;
}

struct Result {
    std::string load;
    // CPU seconds over the run: the broker; the readers' library threads
    // (connection, status) or the mosquitto_sub processes; the readers' own
    // polling threads; the publishers.
    double brokerCpu = 0, readerCpu = 0, pollCpu = 0, publisherCpu = 0;
    double gotRate = 0;
    size_t received = 0, lost = 0, twice = 0;
    double medianMs = 0, p99Ms = 0;
};

[[noreturn]] void fail(const Spec& spec, const std::string& why, Broker& broker,
                       std::vector<Box>& boxes)
{
    std::fprintf(stderr, "mqtt_bench: FAILED run \"%s\" at %.0f calls/s: %s\n", spec.name.c_str(),
                 spec.rate, why.c_str());
    std::fprintf(stderr, "--- broker log:\n%s\n", broker.log().c_str());
    for (auto& box : boxes) {
        if (box.publisher)
            std::fprintf(stderr, "--- publisher:\n%s\n", box.publisher->stderrText().c_str());
        for (auto& r : box.readers) {
            const std::string err = r.stderrText();
            if (!err.empty())
                std::fprintf(stderr, "--- reader:\n%s\n", err.c_str());
        }
    }
    std::exit(1);
}

// The number of call i: "8" and the index, so that every call is told apart.
std::string numberOf(size_t i)
{
    return "8" + std::to_string(1'000'000 + i);
}

// Index of the call a number stands for, or calls when it is none of ours.
size_t callOf(const std::string& number, size_t calls)
{
    if (number.size() < 8 || number[0] != '8')
        return calls;
    const size_t i = std::strtoul(number.c_str() + 1, nullptr, 10);
    return i >= 1'000'000 && i - 1'000'000 < calls ? i - 1'000'000 : calls;
}

// (call index, receive time in ns) per line a reader printed. The library's
// reader prints "LINE NUMBER MONOTONIC_NS"; mosquitto_sub "REALTIME TOPIC
// PAYLOAD" with the number in the JSON.
std::vector<std::pair<size_t, long long>> receivedBy(const std::string& out, size_t calls,
                                                     bool mosquittoSub)
{
    std::vector<std::pair<size_t, long long>> got;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        if (mosquittoSub) {
            std::string stamp, topic;
            const size_t at = text.find("\"number\":\"");
            if (!(words >> stamp >> topic) || at == std::string::npos ||
                topic.find("/call") == std::string::npos)
                continue;
            const size_t end = text.find('"', at + 10);
            const size_t i = callOf(text.substr(at + 10, end - at - 10), calls);
            const size_t dot = stamp.find('.');
            if (i < calls && dot != std::string::npos)
                got.emplace_back(i, std::stoll(stamp.substr(0, dot)) * 1'000'000'000LL +
                                        std::stoll(stamp.substr(dot + 1)));
        } else {
            int line = 0;
            std::string number;
            long long at = 0;
            if (words >> line >> number >> at && callOf(number, calls) < calls)
                got.emplace_back(callOf(number, calls), at);
        }
    }
    return got;
}

Result run(const Spec& spec)
{
    Result res;
    res.load = loadAverage();
    Broker broker;
    std::vector<Box> boxes(spec.publishers);
    const auto quiet = [](const std::string&) {};
    for (size_t b = 0; b < spec.publishers; ++b) {
        Box& box = boxes[b];
        box.site = std::make_unique<Site>();
        ::setenv("XDG_RUNTIME_DIR", box.site->env.runtimeDir().c_str(), 1);
        std::string error;
        box.sim = cidbox::sim::SimBox::open(quiet, &error);
        if (!box.sim)
            fail(spec, "no simulated box: " + error, broker, boxes);
        box.sim->setLines(16, quiet);
        const std::string name = "shop" + std::to_string(b);
        box.publisher = std::make_unique<Process>(
            box.site->start({"publish", "--broker", broker.url(), "--box", name}));
        if (!box.publisher->waitForStderr("connected to ", 30s))
            fail(spec, "a publisher did not connect", broker, boxes);
        for (size_t r = 0; r < spec.readersPerBox; ++r) {
            if (spec.mosquittoSub)
                box.readers.emplace_back(
                    std::vector<std::string>{"stdbuf", "-oL", "mosquitto_sub", "-h", "127.0.0.1",
                                             "-p", std::to_string(broker.port()), "-q", "1", "-c",
                                             "-i", "bench-" + name + "-" + std::to_string(r), "-t",
                                             "cidbox/" + name + "/#", "-F", "%U %t %p"},
                    Environment::current());
            else
                box.readers.push_back(box.site->follow(broker.url() + "/cidbox/" + name, true));
        }
    }
    for (auto& box : boxes)
        for (auto& r : box.readers) {
            // The library's reader prints the line count of the retained
            // state; mosquitto_sub the state itself.
            const std::string ready = spec.mosquittoSub ? "/state {" : "count 16\n";
            if (!r.waitForStdout(ready, 60s))
                fail(spec, "a reader did not start: " + r.stderrText(), broker, boxes);
        }

    std::vector<long long> placedAt(spec.calls);
    const clockid_t clock = spec.mosquittoSub ? CLOCK_REALTIME : CLOCK_MONOTONIC;
    const long long start = nowNs(clock);
    const double interval = 1e9 / spec.rate;
    for (size_t i = 0; i < spec.calls; ++i) {
        const long long due = start + static_cast<long long>(interval * static_cast<double>(i));
        while (nowNs(clock) < due) {
            if (due - nowNs(clock) > 200'000)
                std::this_thread::sleep_for(100us);
        }
        Box& box = boxes[i % spec.publishers];
        placedAt[i] = nowNs(clock);
        box.sim->placeCall(static_cast<uint32_t>((i / spec.publishers) % 16), numberOf(i), quiet);
    }

    // Waits until every reader has every call of its box, or until nothing
    // has come for 10 s.
    auto receivedNow = [&] {
        size_t n = 0;
        for (auto& box : boxes)
            for (auto& r : box.readers)
                n += receivedBy(r.stdoutText(), spec.calls, spec.mosquittoSub).size();
        return n;
    };
    const size_t expected = spec.calls * spec.readersPerBox;
    size_t lastCount = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    cidbox::test::waitUntil(
        [&] {
            const size_t n = receivedNow();
            if (n != lastCount) {
                lastCount = n;
                lastProgress = std::chrono::steady_clock::now();
            }
            return n >= expected || std::chrono::steady_clock::now() - lastProgress > 10s;
        },
        600s, 300ms);

    if (!broker.alive())
        fail(spec, "the broker is gone", broker, boxes);
    for (auto& box : boxes) {
        if (!box.publisher->running())
            fail(spec, "a publisher ended", broker, boxes);
        for (auto& r : box.readers)
            if (!r.running())
                fail(spec, "a reader ended", broker, boxes);
    }

    res.brokerCpu = cpuSeconds(broker.pid(), broker.pid());
    for (auto& box : boxes) {
        res.publisherCpu += cpuSeconds(box.publisher->pid(), box.publisher->pid()) +
                            cpuSeconds(box.publisher->pid(), 0);
        for (auto& r : box.readers) {
            const double others = cpuSeconds(r.pid(), 0), main = cpuSeconds(r.pid(), r.pid());
            // mosquitto_sub runs in its main thread (stdbuf execs it).
            res.readerCpu += spec.mosquittoSub ? main + others : others;
            res.pollCpu += spec.mosquittoSub ? 0 : main;
        }
    }

    std::vector<double> latencies;
    long long lastReceived = start;
    for (size_t b = 0; b < spec.publishers; ++b)
        for (auto& r : boxes[b].readers) {
            std::map<size_t, int> seen;
            for (const auto& [i, at] : receivedBy(r.stdoutText(), spec.calls, spec.mosquittoSub)) {
                if (++seen[i] == 1) {
                    latencies.push_back(static_cast<double>(at - placedAt[i]) / 1e6);
                    lastReceived = std::max(lastReceived, at);
                }
            }
            size_t mine = 0;
            for (size_t i = b; i < spec.calls; i += spec.publishers)
                mine += seen.count(i);
            if (mine == 0)
                fail(spec, "a reader received none of its calls", broker, boxes);
            res.received += mine;
            res.lost += (spec.calls + spec.publishers - 1 - b) / spec.publishers - mine;
            for (const auto& [i, n] : seen)
                res.twice += static_cast<size_t>(n - 1);
        }
    std::sort(latencies.begin(), latencies.end());
    res.medianMs = latencies[latencies.size() / 2];
    res.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    res.gotRate =
        static_cast<double>(spec.calls) / (static_cast<double>(lastReceived - start) / 1e9);
    for (auto& box : boxes) {
        for (auto& r : box.readers)
            r.stop(5s);
        box.publisher->stop(5s);
    }
    return res;
}

void print(const Spec& spec, const Result& r, const char* what)
{
    // CPU per message a reader received: the broker's (it sends each call
    // once per reader) and a reader's.
    const double perMessage = r.received != 0 ? 1e6 / static_cast<double>(r.received) : 0;
    std::printf("| %-34s | %5s | %7.0f | %7.0f | %6zu | %8zu | %5zu | %5zu | %9.2f | %8.2f | "
                "%6.1f | %6.1f | %6.1f | %6.1f |\n",
                (spec.name + what).c_str(), r.load.c_str(), spec.rate, r.gotRate, spec.calls,
                r.received, r.lost, r.twice, r.medianMs, r.p99Ms, r.brokerCpu * perMessage,
                r.readerCpu * perMessage, r.pollCpu, r.publisherCpu);
    std::fflush(stdout);
}

double medianOf(std::vector<Result>& rs, double Result::*field)
{
    std::vector<double> v;
    v.reserve(rs.size());
    for (const auto& r : rs)
        v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    size_t calls = 10000;
    int repeat = 1;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            calls = std::strtoul(argv[i], nullptr, 10);
    }
    if (!Broker::available()) {
        std::fprintf(stderr, "mqtt_bench: mosquitto is not installed\n");
        return 1;
    }
    const size_t fanOutCalls = std::max<size_t>(200, calls / 5);
    std::vector<Spec> specs;
    for (double rate : {2000.0, 5000.0, 10000.0})
        specs.push_back({"1 x 1", 1, 1, calls, rate});
    for (double rate : {100.0, 400.0, 2000.0}) {
        specs.push_back({"1 x 50", 1, 50, fanOutCalls, rate});
        specs.push_back({"1 x 50 mosquitto_sub", 1, 50, fanOutCalls, rate, true});
    }
    specs.push_back({"20 x 1 (a reader per box)", 20, 1, calls, 2000.0});

    std::printf("| run (publishers x readers) | load | asked/s | got/s | placed | received | lost "
                "| twice | median ms | p99 ms | broker CPU us/msg | reader CPU us/msg | poll CPU s "
                "| publisher CPU s |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Spec& spec : specs) {
        if (!only.empty() && spec.name.find(only) == std::string::npos)
            continue;
        std::vector<Result> results;
        for (int i = 0; i < repeat; ++i) {
            results.push_back(run(spec));
            print(spec, results.back(), "");
        }
        if (repeat > 1) {
            Result m;
            m.load = "-";
            m.gotRate = medianOf(results, &Result::gotRate);
            m.medianMs = medianOf(results, &Result::medianMs);
            m.p99Ms = medianOf(results, &Result::p99Ms);
            m.brokerCpu = medianOf(results, &Result::brokerCpu);
            m.readerCpu = medianOf(results, &Result::readerCpu);
            m.pollCpu = medianOf(results, &Result::pollCpu);
            m.publisherCpu = medianOf(results, &Result::publisherCpu);
            for (const auto& r : results) {
                m.received = std::max(m.received, r.received);
                m.lost = std::max(m.lost, r.lost);
                m.twice = std::max(m.twice, r.twice);
            }
            print(spec, m, ", median (worst lost)");
        }
    }
    return 0;
}
