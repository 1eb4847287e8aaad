// cidbox sim ...: drives the simulated box of this user session.
#include "caller_number.h"
#include "commands.h"
#include "demo_numbers.h"
#include "stop_signal.h"

#include "core/device_setting.h"
#include "core/diag.h"
#include "sim/sim_box.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace cidbox::cli {
namespace {

const char* const kSimUsage =
    "Usage: cidbox sim COMMAND\n"
    "Drives the simulated caller-ID box of this user session.\n"
    "\n"
    "Commands:\n"
    "  call LINE NUMBER   a call with caller-ID NUMBER comes in on LINE (0 is the first)\n"
    "  unplug             unplugs the box: every line answers -1, unread numbers are dropped\n"
    "  plug               plugs the box in again\n"
    "  lines N            makes the box a model with N lines (1, 2, 4 or 16)\n"
    "  demo [--interval SECONDS] [--count N]\n"
    "                     places plausible calls on random lines, one every SECONDS\n"
    "                     (default 2), until stopped or N calls are placed\n"
    "  status             shows lines, plug state, the last device type set, calls placed\n"
    "\n"
    "A NUMBER has 1 to 15 characters: digits, * and #, a leading +; or P (private) or\n"
    "O (out of area) alone. Exit status: 0 done, 1 the box could not do it, 2 bad input.\n";

const char* const kCallUsage =
    "Usage: cidbox sim call LINE NUMBER\n"
    "A call with caller-ID NUMBER comes in on LINE (0 is the first line).\n"
    "NUMBER: 1 to 15 characters, digits, * and #, a leading +; or P or O alone.\n";
const char* const kUnplugUsage = "Usage: cidbox sim unplug\nUnplugs the simulated box.\n";
const char* const kPlugUsage = "Usage: cidbox sim plug\nPlugs the simulated box in again.\n";
const char* const kLinesUsage =
    "Usage: cidbox sim lines N\nMakes the simulated box a model with N lines (1, 2, 4 or 16).\n";
const char* const kDemoUsage =
    "Usage: cidbox sim demo [--interval SECONDS] [--count N]\n"
    "Places plausible calls on random lines at a steady pace, printing each one,\n"
    "until Ctrl-C (or SIGTERM) or N calls are placed. Default interval: 2 seconds.\n";
const char* const kSimStatusUsage =
    "Usage: cidbox sim status\nShows the state of the simulated box.\n";

std::unique_ptr<sim::SimBox> openBox()
{
    std::string error;
    auto box = sim::SimBox::open(reportAlways, &error);
    if (!box)
        reportAlways(error);
    return box;
}

// A note when the programs would not even look at the simulated box.
void noteOtherDevice()
{
    const DeviceSetting s = readDeviceSetting();
    if (s.kind != DeviceSetting::Kind::Sim)
        reportAlways("note: the device setting from " + s.source +
                     " is not sim; the programs do not read the simulated box");
}

bool wantsHelp(const Args& args, const char* usage)
{
    for (auto a : args)
        if (isHelp(a)) {
            std::fputs(usage, stdout);
            return true;
        }
    return false;
}

void expectArgs(const Args& args, size_t n, const char* what)
{
    if (args.size() != n)
        throw UsageError(std::string(args.size() < n ? "missing" : "too many") +
                         " arguments; usage: " + what);
}

uint32_t parseLineArg(std::string_view s)
{
    auto v = parseUnsigned(s, sim::kMaxLines - 1);
    if (!v) {
        if (parseUnsigned(s, UINT64_MAX >> 1))
            throw UsageError("line " + std::string(s) + " is outside the box");
        throw UsageError("the line \"" + std::string(s) + "\" is not a line number (0, 1, 2, ...)");
    }
    return static_cast<uint32_t>(*v);
}

int reportOutcome(sim::Outcome o, sim::SimBox& box, uint32_t line)
{
    switch (o) {
    case sim::Outcome::Ok:
        return kExitOk;
    case sim::Outcome::NoSuchLine:
        throw UsageError("line " + std::to_string(line) + " is outside the box, which has " +
                         std::to_string(box.status().lines) + " lines");
    case sim::Outcome::Unplugged:
        reportAlways("the simulated box is unplugged; plug it in with: cidbox sim plug");
        return kExitFailed;
    case sim::Outcome::Busy:
        reportAlways("the simulated box " + box.path() + " is locked by another process; nothing changed");
        return kExitFailed;
    case sim::Outcome::Failed:
        break;
    }
    reportAlways("cannot change the simulated box " + box.path());
    return kExitFailed;
}

int simCall(const Args& args)
{
    if (wantsHelp(args, kCallUsage))
        return kExitOk;
    expectArgs(args, 2, "cidbox sim call LINE NUMBER");
    const uint32_t line = parseLineArg(args[0]);
    const std::string problem = callerNumberProblem(args[1]);
    if (!problem.empty())
        throw UsageError(problem);
    auto box = openBox();
    if (!box)
        return kExitFailed;
    noteOtherDevice();
    return reportOutcome(box->placeCall(line, args[1], reportAlways), *box, line);
}

int simPlug(const Args& args, bool plugged)
{
    if (wantsHelp(args, plugged ? kPlugUsage : kUnplugUsage))
        return kExitOk;
    expectArgs(args, 0, plugged ? "cidbox sim plug" : "cidbox sim unplug");
    auto box = openBox();
    if (!box)
        return kExitFailed;
    return reportOutcome(box->setPlugged(plugged, reportAlways), *box, 0);
}

int simLines(const Args& args)
{
    if (wantsHelp(args, kLinesUsage))
        return kExitOk;
    expectArgs(args, 1, "cidbox sim lines N");
    auto n = parseUnsigned(args[0], 1000);
    if (!n || !sim::validLineCount(static_cast<uint32_t>(*n)))
        throw UsageError("a box has 1, 2, 4 or 16 lines, not \"" + std::string(args[0]) + "\"");
    auto box = openBox();
    if (!box)
        return kExitFailed;
    return reportOutcome(box->setLines(static_cast<uint32_t>(*n), reportAlways), *box, 0);
}

std::string clockNow()
{
    char buf[32];
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

int simDemo(const Args& args)
{
    if (wantsHelp(args, kDemoUsage))
        return kExitOk;
    double interval = 2.0;
    uint64_t count = 0;  // 0: until stopped
    for (size_t i = 0; i < args.size(); ++i) {
        if (auto v = optionValue(args, i, "--interval")) {
            auto s = parseSeconds(*v, 86400);
            if (!s || *s < 0.001)
                throw UsageError("--interval needs a number of seconds from 0.001 to 86400, not \"" +
                                 std::string(*v) + "\"");
            interval = *s;
        } else if (auto c = optionValue(args, i, "--count")) {
            auto n = parseUnsigned(*c, 1'000'000'000);
            if (!n || *n == 0)
                throw UsageError("--count needs a positive whole number, not \"" + std::string(*c) + "\"");
            count = *n;
        } else {
            throw UsageError("unknown argument \"" + std::string(args[i]) +
                             "\"; usage: cidbox sim demo [--interval SECONDS] [--count N]");
        }
    }
    auto box = openBox();
    if (!box)
        return kExitFailed;
    noteOtherDevice();
    installStopHandlers();
    std::mt19937 rng(std::random_device{}());
    uint64_t placed = 0;
    while (!stopRequested() && (count == 0 || placed < count)) {
        const sim::Status st = box->status();
        const uint32_t line = std::uniform_int_distribution<uint32_t>(0, st.lines - 1)(rng);
        const std::string number = demoNumber(rng);
        const sim::Outcome o = box->placeCall(line, number, reportAlways);
        if (o == sim::Outcome::Ok) {
            ++placed;
            std::printf("%s line %u %s\n", clockNow().c_str(), line, number.c_str());
        } else if (o == sim::Outcome::Unplugged) {
            std::printf("%s box unplugged, no call placed\n", clockNow().c_str());
        }
        std::fflush(stdout);
        if (count != 0 && placed >= count)
            break;
        sleepUnlessStopped(interval);
    }
    return kExitOk;
}

const char* typeName(int type)
{
    switch (type) {
    case 1: return "KA1/LX1";
    case 2: return "KA2/LX2";
    case 3: return "BX1/BX4";
    case 4: return "LX4/KA4/LX16/KA16";
    default: return "unknown";
    }
}

} // namespace

void printSimStatus(sim::SimBox& box)
{
    const sim::Status st = box.status();
    std::printf("simulated box: %s\n", st.path.c_str());
    std::printf("lines: %u\n", st.lines);
    std::printf("plugged in: %s\n", st.plugged ? "yes" : "no");
    if (st.type == 0)
        std::printf("device type: never set\n");
    else
        std::printf("device type: %d (%s), set by process %ld\n", st.type, typeName(st.type),
                    st.typePid);
    std::printf("calls placed:");
    for (uint32_t i = 0; i < st.lines; ++i)
        std::printf(" line %u: %llu%s", i, static_cast<unsigned long long>(st.placed[i]),
                    i + 1 < st.lines ? "," : "\n");
}

int simStatus(const Args& args)
{
    if (wantsHelp(args, kSimStatusUsage))
        return kExitOk;
    expectArgs(args, 0, "cidbox sim status");
    auto box = openBox();
    if (!box)
        return kExitFailed;
    printSimStatus(*box);
    return kExitOk;
}

int runSim(const Args& args)
{
    if (args.empty())
        throw UsageError("missing command; usage: cidbox sim COMMAND (see cidbox sim --help)");
    const std::string_view cmd = args[0];
    const Args rest(args.begin() + 1, args.end());
    if (isHelp(cmd)) {
        std::fputs(kSimUsage, stdout);
        return kExitOk;
    }
    if (cmd == "call")
        return simCall(rest);
    if (cmd == "unplug")
        return simPlug(rest, false);
    if (cmd == "plug")
        return simPlug(rest, true);
    if (cmd == "lines")
        return simLines(rest);
    if (cmd == "demo")
        return simDemo(rest);
    if (cmd == "status")
        return simStatus(rest);
    throw UsageError("unknown command \"sim " + std::string(cmd) + "\" (see cidbox sim --help)");
}

} // namespace cidbox::cli
