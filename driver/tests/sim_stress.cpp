// SPDX-License-Identifier: MIT
// cidbox_sim_stress LIBRARY [options]: writers place calls on the simulated
// box while readers poll it through the real library (loaded with dlopen,
// as a program would), then every reader's deliveries are checked against
// what was placed. Prints one line of figures and exits 0 when no number
// was torn, delivered twice, out of order or never placed.
//
//   --writers W    writer processes (cidbox's own writer code), default 3
//   --readers R    reader processes, default 2
//   --threads T    polling threads in each reader process, default 1; they
//                  share the process's read positions, so each call is
//                  still due once per process
//   --lines L      the model (1, 2, 4 or 16), default 4
//   --calls N      calls per writer, default 2000
//   --pace-us U    pause of each writer between calls, default 200
//   --churn        one more thread per reader process calls BX_Init and
//                  BX_Free over and over (calls are lost then, nothing else)
//   --corrupt      a process writes random bytes into the state file all
//                  the while (calls are lost then, none may be wrong)
//   --corrupt-at A:B  the same, each write starting at a byte from A to B-1
//                  (e.g. the box identity's, whose damage alone resets
//                  nothing)
//   --cut          a process cuts the state file short all the while
//                  (calls are lost then; no process may die)
#include "sim/sim_box.h"

#include "cidbox.h"

#include <cidbox_test/bound_driver.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string library;
    int writers = 3;
    int readers = 2;
    int threads = 1;
    unsigned lines = 4;
    int calls = 2000;
    int paceUs = 200;
    bool churn = false;
    bool corrupt = false;
    size_t corruptFrom = 0;
    size_t corruptTo = cidbox::sim::kFileSize; // where the saboteur's writes start
    bool cut = false;
};

// Writer digit, a 7-digit sequence, '#', the sequence's last 6 digits
// again: a torn or made-up number cannot pass for a placed one.
std::string stamp(int writer, int seq)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d%07d#%06d", writer % 10, seq % 10000000, seq % 1000000);
    return buf;
}

bool parseStamp(const std::string& s, int* writer, int* seq)
{
    int again = 0;
    char hash = 0;
    if (s.size() != 15 || std::sscanf(s.c_str(), "%1d%7d%c%6d", writer, seq, &hash, &again) != 4)
        return false;
    return hash == '#' && *seq % 1000000 == again && stamp(*writer, *seq) == s;
}

bool writeAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string readAll(int fd)
{
    std::string s;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return s;
        s.append(buf, static_cast<size_t>(n));
    }
}

// A reader process: polls until its stop pipe closes, then drains, and
// writes "THREAD LINE NUMBER" lines to `out`.
int runReader(const Options& o, int stopFd, int out)
{
    cidbox::test::BoundDriver lib(o.library);
    if (!lib.ok()) {
        std::fprintf(stderr, "%s\n", lib.error().c_str());
        return 3;
    }
    lib.init();
    if (!writeAll(out, "R"))
        return 3;

    std::atomic<bool> stop{false};
    std::vector<std::string> got(static_cast<size_t>(o.threads));
    auto pass = [&](std::string& into, int t) {
        bool any = false;
        const int32_t n = lib.getCount();
        for (int32_t line = 0; line < n; ++line) {
            char buf[CIDBOX_BUFFER_SIZE];
            const int32_t r = lib.receiveCID(line, buf);
            if (r < 0)
                break;
            if (r > 0) {
                any = true;
                into += std::to_string(t) + " " + std::to_string(line) + " " +
                        std::string(buf, static_cast<size_t>(r)) + "\n";
            }
        }
        return any;
    };
    std::vector<std::thread> pollers;
    pollers.reserve(static_cast<size_t>(o.threads));
    for (int t = 0; t < o.threads; ++t)
        pollers.emplace_back([&, t] {
            while (!stop.load(std::memory_order_relaxed))
                pass(got[static_cast<size_t>(t)], t);
            while (pass(got[static_cast<size_t>(t)], t)) {
            }
        });
    std::thread churner;
    if (o.churn)
        churner = std::thread([&] {
            for (unsigned i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                if (i % 4 == 3)
                    lib.release();
                lib.init();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            lib.init();
        });
    char c;
    while (::read(stopFd, &c, 1) < 0 && errno == EINTR) {
    }
    stop = true;
    if (churner.joinable())
        churner.join();
    for (auto& t : pollers)
        t.join();
    for (const auto& g : got)
        if (!writeAll(out, g))
            return 3;
    lib.release();
    return 0;
}

int runWriter(const Options& o, int w)
{
    std::string error;
    auto box = cidbox::sim::SimBox::open([](const std::string&) {}, &error);
    if (!box) {
        std::fprintf(stderr, "writer: %s\n", error.c_str());
        return 3;
    }
    for (int i = 1; i <= o.calls; ++i) {
        const auto line = static_cast<uint32_t>((i + w) % static_cast<int>(o.lines));
        // Busy or Failed (the file being cut or damaged) loses the call;
        // it is counted as lost, as a reader would.
        box->placeCall(line, stamp(w, i), [](const std::string&) {});
        if (o.paceUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(o.paceUs));
    }
    return 0;
}

// Damages the state file until killed: random bytes, or cutting it short.
[[noreturn]] void runSaboteur(const std::string& path, bool cut, size_t from, size_t to)
{
    std::mt19937_64 rng(std::random_device{}());
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (cut) {
                (void)!::ftruncate(fd, static_cast<off_t>(rng() % cidbox::sim::kFileSize));
            } else {
                unsigned char bytes[8];
                for (auto& b : bytes)
                    b = static_cast<unsigned char>(rng());
                const size_t at = from + rng() % (to - from);
                const size_t n =
                    std::min<size_t>(1 + rng() % sizeof bytes, cidbox::sim::kFileSize - at);
                (void)!::pwrite(fd, bytes, n, static_cast<off_t>(at));
            }
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(cut ? 2000 : 100));
    }
}

bool parseArgs(int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.library = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](int& into) {
            if (i + 1 >= argc)
                return false;
            into = std::atoi(argv[++i]);
            return into >= 0;
        };
        auto range = [&](size_t& from, size_t& to) {
            unsigned long a0 = 0, b0 = 0;
            if (i + 1 >= argc || std::sscanf(argv[++i], "%lu:%lu", &a0, &b0) != 2)
                return false;
            from = a0;
            to = b0;
            return from < to && to <= cidbox::sim::kFileSize;
        };
        int lines = 0;
        if (a == "--writers"   ? !value(o.writers)
            : a == "--readers" ? !value(o.readers)
            : a == "--threads" ? !value(o.threads)
            : a == "--calls"   ? !value(o.calls)
            : a == "--pace-us" ? !value(o.paceUs)
            : a == "--lines"
                ? (!value(lines) || !cidbox::sim::validLineCount(static_cast<unsigned>(lines)))
            : a == "--churn"      ? !(o.churn = true)
            : a == "--corrupt"    ? !(o.corrupt = true)
            : a == "--corrupt-at" ? !(o.corrupt = true) || !range(o.corruptFrom, o.corruptTo)
            : a == "--cut"        ? !(o.cut = true)
                                  : true)
            return false;
        if (lines != 0)
            o.lines = static_cast<unsigned>(lines);
    }
    return o.writers >= 1 && o.writers <= 9 && o.readers >= 1 && o.threads >= 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: cidbox_sim_stress LIBRARY [--writers W] [--readers R] [--threads T] "
            "[--lines L] [--calls N] [--pace-us U] [--churn] [--corrupt] [--corrupt-at A:B] "
            "[--cut]\n");
        return 2;
    }
    std::string path;
    {
        std::string error;
        auto box = cidbox::sim::SimBox::open([](const std::string&) {}, &error);
        if (!box || box->setLines(o.lines, [](const std::string&) {}) != cidbox::sim::Outcome::Ok ||
            box->setPlugged(true, [](const std::string&) {}) != cidbox::sim::Outcome::Ok) {
            std::fprintf(stderr, "cannot set the box up: %s\n", error.c_str());
            return 3;
        }
        path = box->path();
    }

    struct Reader {
        pid_t pid;
        int stop;
        int out;
    };
    std::vector<Reader> readers;
    for (int r = 0; r < o.readers; ++r) {
        int stopPipe[2], outPipe[2];
        if (::pipe2(stopPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)
            return 3;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(stopPipe[1]);
            ::close(outPipe[0]);
            for (const auto& other : readers) {
                ::close(other.stop);
                ::close(other.out);
            }
            ::_exit(runReader(o, stopPipe[0], outPipe[1]));
        }
        ::close(stopPipe[0]);
        ::close(outPipe[1]);
        readers.push_back({pid, stopPipe[1], outPipe[0]});
    }
    bool healthy = true;
    for (const auto& r : readers) {
        char c = 0;
        if (::read(r.out, &c, 1) != 1 || c != 'R')
            healthy = false;
    }

    pid_t saboteur = -1;
    if (o.corrupt || o.cut) {
        saboteur = ::fork();
        if (saboteur == 0)
            runSaboteur(path, o.cut, o.corruptFrom, o.corruptTo);
    }
    std::vector<pid_t> writers;
    for (int w = 1; w <= o.writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(runWriter(o, w));
        writers.push_back(pid);
    }
    auto exitedWell = [](pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    for (pid_t w : writers)
        healthy = exitedWell(w) && healthy;
    if (saboteur > 0) {
        ::kill(saboteur, SIGKILL);
        ::waitpid(saboteur, nullptr, 0);
    }

    long received = 0, duplicated = 0, torn = 0, reordered = 0, lost = 0;
    const long sent = static_cast<long>(o.writers) * o.calls;
    for (const auto& r : readers) {
        ::close(r.stop);
        const std::string text = readAll(r.out);
        ::close(r.out);
        healthy = exitedWell(r.pid) && healthy;
        std::set<std::pair<int, int>> seen;            // (writer, seq) in this process
        std::map<std::tuple<int, int, int>, int> last; // (thread, line, writer) -> seq
        size_t at = 0;
        while (at < text.size()) {
            const size_t nl = text.find('\n', at);
            const std::string row = text.substr(at, nl - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
            int thread = 0, line = 0, consumed = 0;
            if (std::sscanf(row.c_str(), "%d %d %n", &thread, &line, &consumed) != 2) {
                ++torn;
                continue;
            }
            ++received;
            int writer = 0, seq = 0;
            const std::string number = row.substr(static_cast<size_t>(consumed));
            if (!parseStamp(number, &writer, &seq) || writer < 1 || writer > o.writers || seq < 1 ||
                seq > o.calls ||
                static_cast<unsigned>((seq + writer) % static_cast<int>(o.lines)) !=
                    static_cast<unsigned>(line)) {
                ++torn;
                continue;
            }
            if (!seen.insert({writer, seq}).second)
                ++duplicated;
            int& prev = last[{thread, line, writer}];
            if (seq <= prev)
                ++reordered;
            prev = seq;
        }
        lost += sent - static_cast<long>(seen.size());
    }
    std::printf("writers %d readers %dx%d lines %u: sent %ld, due %ld, received %ld, lost %ld, "
                "duplicated %ld, torn or wrong %ld, out of order %ld%s\n",
                o.writers, o.readers, o.threads, o.lines, sent, sent * o.readers, received, lost,
                duplicated, torn, reordered, healthy ? "" : "; A PROCESS FAILED");
    return healthy && duplicated == 0 && torn == 0 && reordered == 0 ? 0 : 1;
}
