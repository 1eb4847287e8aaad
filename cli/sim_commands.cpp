// SPDX-License-Identifier: MIT
// cidbox sim ...: drives the simulated box of this user session.
#include "caller_number.h"
#include "commands.h"
#include "demo_numbers.h"
#include "stop_signal.h"

#include "cidbox.h"
#include "core/device_setting.h"
#include "core/diag.h"
#include "sim/sim_box.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace cidbox::cli {
namespace {

// Carries out the sim subcommands on the simulated box, which each command opens anew. Arguments
// are held as text and checked when the command runs: bad ones throw UsageError, mostly before the
// box is opened, while a box that cannot do the work gives kExitFailed. The commands that change
// the box pass its Outcome to reportOutcome for the message and exit status, except the demo,
// which counts outcomes over many calls. addSimCommands ties each subcommand to its function.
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
    // This is only a note: the command goes on and its exit status does not change.
    if (s.kind != DeviceSetting::Kind::Sim)
        reportAlways("note: the device setting from " + s.source +
                     " is not sim; the programs do not read the simulated box");
}

// Checks only against the largest box there can be. A line that passes but is beyond this box's
// own count comes back later as Outcome::NoSuchLine.
uint32_t parseLineArg(std::string_view s)
{
    auto v = parseUnsigned(s, sim::kMaxLines - 1);
    if (!v) {
        // The second, much wider parse only picks the message: a number that is too large is
        // outside the box, while "x" is no line number at all.
        if (parseUnsigned(s, UINT64_MAX >> 1))
            throw UsageError("line " + std::string(s) + " is outside the box");
        throw UsageError("the line \"" + std::string(s) + "\" is not a line number (0, 1, 2, ...)");
    }
    return static_cast<uint32_t>(*v);
}

// Input errors are thrown as UsageError; conditions of the box itself are reported and answered
// with kExitFailed.
int reportOutcome(sim::Outcome o, sim::SimBox& box, uint32_t line)
{
    switch (o) {
    case sim::Outcome::Ok:
        return kExitOk;
    case sim::Outcome::NoSuchLine:
        // The count is read from the box now, so that the message shows its present size.
        throw UsageError("line " + std::to_string(line) + " is outside the box, which has " +
                         std::to_string(box.status(reportAlways).lines) + " lines");
    case sim::Outcome::BadLineCount:
        throw UsageError("a box has 1, 2, 4 or 16 lines");
    case sim::Outcome::Unplugged:
        reportAlways("the simulated box is unplugged; plug it in with: cidbox sim plug");
        return kExitFailed;
    case sim::Outcome::Busy:
        reportAlways("the simulated box " + box.path() +
                     " is locked by another process; nothing changed");
        return kExitFailed;
    case sim::Outcome::Failed:
        // Leaves the switch for the general message below. With no default case, a compiler can
        // warn when a new Outcome is not handled.
        break;
    }
    reportAlways("cannot change the simulated box " + box.path());
    return kExitFailed;
}

int simCall(const std::string& lineArg, const std::string& number)
{
    // Both arguments are checked before the box is opened, so bad input is reported as such even
    // when the box cannot be opened.
    const uint32_t line = parseLineArg(lineArg);
    const std::string problem = callerNumberProblem(number);
    if (!problem.empty())
        throw UsageError(problem);
    auto box = openBox();
    if (!box)
        return kExitFailed;
    noteOtherDevice();
    return reportOutcome(box->placeCall(line, number, reportAlways), *box, line);
}

int simPlug(bool plugged)
{
    auto box = openBox();
    if (!box)
        return kExitFailed;
    // The 0 only fills the line parameter, which is used for Outcome::NoSuchLine alone.
    return reportOutcome(box->setPlugged(plugged, reportAlways), *box, 0);
}

int simLines(const std::string& lines)
{
    // The bound of 1000 keeps the cast below from changing the value: 4294967300 would become 4 as
    // a uint32_t and pass as a valid count. A number such as 3 parses but fails validLineCount.
    auto n = parseUnsigned(lines, 1000);
    if (!n || !sim::validLineCount(static_cast<uint32_t>(*n)))
        throw UsageError("a box has 1, 2, 4 or 16 lines, not \"" + lines + "\"");
    auto box = openBox();
    if (!box)
        return kExitFailed;
    return reportOutcome(box->setLines(static_cast<uint32_t>(*n), reportAlways), *box, 0);
}

std::string clockNow()
{
    // The text is 19 characters for a four-digit year, so it fits with room for the terminating
    // zero.
    char buf[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Holds the parser's option objects, not values, so that simDemo can see whether each was given
// and quote its text in an error.
struct DemoOptions {
    CLI::Option* interval = nullptr;
    CLI::Option* count = nullptr;
};

int simDemo(const DemoOptions& opts)
{
    double interval = 2.0;
    uint64_t count = 0; // 0: until stopped
    if (*opts.interval) {
        const std::string v = opts.interval->as<std::string>();
        auto s = parseSeconds(v, 86400);
        // An interval of 0 is refused here, since it would leave no pause between calls.
        if (!s || *s < 0.001)
            throw UsageError("--interval needs a number of seconds from 0.001 to 86400, not \"" +
                             v + "\"");
        interval = *s;
    }
    if (*opts.count) {
        const std::string c = opts.count->as<std::string>();
        auto n = parseUnsigned(c, 1'000'000'000);
        // 0 is refused because inside this function it means no limit; as an argument it would run
        // until stopped.
        if (!n || *n == 0)
            throw UsageError("--count needs a positive whole number, not \"" + c + "\"");
        count = *n;
    }
    auto box = openBox();
    if (!box)
        return kExitFailed;
    noteOtherDevice();
    installStopHandlers();
    std::mt19937 rng(std::random_device{}());
    uint64_t placed = 0;
    // With a count, each tick counts, placed or not: an unplugged box must
    // not keep the demo going for ever.
    uint64_t tries = 0;
    while (!stopRequested() && (count == 0 || tries < count)) {
        ++tries;
        // Read again at each try, because another command may change the number of lines while the
        // demo runs.
        const sim::Status st = box->status(reportAlways);
        const uint32_t line =
            std::uniform_int_distribution<uint32_t>(0, st.lines > 0 ? st.lines - 1 : 0)(rng);
        const std::string number = demoNumber(rng);
        const sim::Outcome o = box->placeCall(line, number, reportAlways);
        // Other outcomes print nothing at this point, but they still count as tries and show up in
        // the total at the end.
        if (o == sim::Outcome::Ok) {
            ++placed;
            std::printf("%s line %u %s\n", clockNow().c_str(), line, number.c_str());
        } else if (o == sim::Outcome::Unplugged) {
            std::printf("%s box unplugged, no call placed\n", clockNow().c_str());
        }
        // Shows each call at once, also when the output goes to a pipe or a file.
        std::fflush(stdout);
        // Leaves before the pause, so that the last try is not followed by a useless wait: 3 tries
        // at 2 s end after about 4 s, not 6.
        if (count != 0 && tries >= count)
            break;
        sleepUnlessSignalled(interval);
    }
    // Compares with the tries made, not the count asked for: a demo of 10 stopped after 5 placed
    // calls still succeeds. Without a count, failed tries do not change the exit status.
    if (count != 0 && placed < tries) {
        reportAlways("placed " + std::to_string(placed) + " of " + std::to_string(tries) +
                     " calls; the box took no call at the others");
        return kExitFailed;
    }
    return kExitOk;
}

// Type 0 does not get here from printSimStatus, which prints it as never set.
const char* typeName(int type)
{
    switch (type) {
    case 1:
        return "KA1/LX1";
    case 2:
        return "KA2/LX2";
    case 3:
        return "BX1/BX4";
    case 4:
        return "LX4/KA4/LX16/KA16";
    default:
        return "unknown";
    }
}

} // namespace

void printSimStatus(sim::SimBox& box)
{
    const sim::Status st = box.status(reportAlways);
    std::printf("simulated box: %s\n", st.path.c_str());
    std::printf("lines: %u\n", st.lines);
    std::printf("plugged in: %s\n", st.plugged ? "yes" : "no");
    if (st.type == 0)
        std::printf("device type: never set\n");
    else
        std::printf("device type: %d (%s), set by process %ld\n", st.type, typeName(st.type),
                    st.typePid);
    std::printf("calls placed:");
    for (uint32_t i = 0; i < st.lines && i < static_cast<uint32_t>(sim::kMaxLines); ++i)
        std::printf(" line %u: %llu%s", i, static_cast<unsigned long long>(st.placed[i]),
                    i + 1 < st.lines ? "," : "");
    std::printf("\n");
}

namespace {

int simStatus()
{
    auto box = openBox();
    if (!box)
        return kExitFailed;
    printSimStatus(*box);
    // An unplugged box is still a successful answer here.
    return kExitOk;
}

} // namespace

void addSimCommands(CLI::App& app, Action& action)
{
    // The callbacks run after this function has returned, so the values they use live in shared
    // pointers that the lambdas hold.
    CLI::App* sim =
        app.add_subcommand("sim", "drives the simulated caller-ID box of this user session");
    const std::string upTo = "1 to " + std::to_string(CIDBOX_NUMBER_MAX) + " characters";
    sim->footer("A NUMBER has " + upTo +
                ": digits, * and #, a leading +; or P (private) or\n"
                "O (out of area) alone. Exit status: 0 done, 1 the box could not do it, 2 bad "
                "input.");

    // first is LINE and second is NUMBER, both kept as text so that simCall can check them and
    // word the errors itself.
    auto call = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* cmd = sim->add_subcommand(
        "call", "a call with caller-ID NUMBER comes in on LINE (0 is the first)");
    cmd->add_option("LINE", call->first, "the line, 0 is the first, below the box's line count")
        ->required();
    cmd->add_option("NUMBER", call->second,
                    upTo + ", digits, * and #, a leading +; or P or O alone")
        ->required();
    cmd->callback(then(action, [call] { return simCall(call->first, call->second); }));

    cmd = sim->add_subcommand("unplug",
                              "unplugs the box: every line answers -1, unread numbers are dropped");
    cmd->callback(then(action, [] { return simPlug(false); }));

    cmd = sim->add_subcommand("plug", "plugs the box in again");
    cmd->callback(then(action, [] { return simPlug(true); }));

    auto lines = std::make_shared<std::string>();
    cmd = sim->add_subcommand("lines", "makes the box a model with N lines (1, 2, 4 or 16)");
    cmd->add_option("N", *lines, "1, 2, 4 (the default) or 16")->required();
    cmd->callback(then(action, [lines] { return simLines(*lines); }));

    auto demo = std::make_shared<DemoOptions>();
    cmd = sim->add_subcommand("demo", "places plausible calls on random lines until stopped");
    // No variable is bound to either demo option; simDemo reads the text through the stored
    // pointer, and its own defaults apply when the option is absent.
    demo->interval =
        cmd->add_option("--interval", "one call every SECONDS (default 2)")->type_name("SECONDS");
    demo->count = cmd->add_option("--count", "stop after N tries, placed or not")->type_name("N");
    cmd->footer("Places plausible calls on random lines at a steady pace, printing each one,\n"
                "until Ctrl-C (or SIGTERM) or after N tries (exit status 1 when the box took\n"
                "fewer, e.g. while unplugged).");
    cmd->callback(then(action, [demo] { return simDemo(*demo); }));

    cmd = sim->add_subcommand("status",
                              "shows lines, plug state, the last device type set, calls placed");
    cmd->callback(then(action, [] { return simStatus(); }));
}

} // namespace cidbox::cli
