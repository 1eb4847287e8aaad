// SPDX-License-Identifier: MIT
// The cidbox command as users and other tools run it.
#include "box_fixture.h"

#include <cidbox_test/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <unistd.h>

using namespace cidbox::test;
using namespace std::chrono_literals;

namespace {

// Runs the cidbox program as a separate process and checks its exit status, its two output streams
// and the bytes of the box's state file. The base fixture places one call before each test; later
// checks compare the state before and after a command, or count calls on top of that one. Where
// calls must arrive, a probe or a running monitor is started first, and what it saw is compared
// with what was placed. Tables of cases feed the parameterized tests, whose fixtures inherit from
// the same base.
class Command : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A box with a little history, so that "unchanged" means something.
        ASSERT_EQ(box.cidbox({"sim", "call", "1", "12345"}).status, 0);
    }
    // Returns the whole file, so comparing two results catches a change to any byte, not only to
    // the calls.
    std::string state() const { return readFile(box.statePath()); }
    // GoogleTest builds a new fixture object for each test, so each one gets its own BoxEnv and no
    // calls carry over through this member.
    BoxEnv box;
};

struct BadInput {
    // Also becomes the GoogleTest case name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // The arguments after the program name; an empty list runs cidbox alone.
    std::vector<std::string> args;
    const char* message; // part of the one-line error
};

const BadInput kBadInput[] = {
    {"NoCommand", {}, "Usage: cidbox"},
    {"UnknownCommand", {"dial"}, "unknown command \"dial\""},
    {"UnknownSimCommand", {"sim", "ring"}, "unknown command \"sim ring\""},
    {"SimAlone", {"sim"}, "missing command"},
    {"CallWithoutNumber", {"sim", "call", "0"}, "missing arguments"},
    {"CallTooManyArgs", {"sim", "call", "0", "123", "456"}, "too many arguments"},
    {"LineNotANumber", {"sim", "call", "x", "123"}, "is not a line number"},
    {"LineNegative", {"sim", "call", "-1", "123"}, "is not a line number"},
    {"LineWithSpace", {"sim", "call", " 1", "123"}, "is not a line number"},
    {"LineHex", {"sim", "call", "0x1", "123"}, "is not a line number"},
    {"LineOutsideTheBox",
     {"sim", "call", "4", "123"},
     "line 4 is outside the box, which has 4 lines"},
    {"LineFarOutside", {"sim", "call", "99999999999", "123"}, "outside the box"},
    {"NumberTooLong", {"sim", "call", "0", "1234567890123456"}, "at most 15"},
    {"NumberEmpty", {"sim", "call", "0", ""}, "the number is empty"},
    {"NumberLetters", {"sim", "call", "0", "12a4"}, "may hold only digits"},
    {"NumberSpace", {"sim", "call", "0", "138 0013"}, "may hold only digits"},
    {"NumberPlusInside", {"sim", "call", "0", "12+34"}, "may hold only digits"},
    {"NumberControl", {"sim", "call", "0", "12\x1b[2J"}, "may hold only digits"},
    {"NumberHighBytes", {"sim", "call", "0", "\xe5\x8f\xb7"}, "may hold only digits"},
    {"NumberOnlyPlus", {"sim", "call", "0", "+"}, "holds no digit"},
    {"NumberOnlySigns", {"sim", "call", "0", "*#"}, "holds no digit"},
    {"PrivateWithDigits", {"sim", "call", "0", "P123"}, "may hold only digits"},
    {"LowerCasePrivate", {"sim", "call", "0", "p"}, "may hold only digits"},
    {"NumberIsTheWordHelp", {"sim", "call", "0", "help"}, "may hold only digits"},
    {"NumberIsDashH", {"sim", "call", "0", "-h"}, "may hold only digits"},
    {"NumberIsDashDashHelp", {"sim", "call", "0", "--help"}, "may hold only digits"},
    {"HelpAfterTheLineCount", {"sim", "lines", "16", "--help"}, "too many arguments"},
    {"DashHAfterTheLineCount", {"sim", "lines", "16", "-h"}, "too many arguments"},
    {"WordHelpAfterTheLineCount", {"sim", "lines", "16", "help"}, "too many arguments"},
    {"HelpAfterTheNumber", {"sim", "call", "0", "123", "--help"}, "too many arguments"},
    {"HelpAfterTheEndOfOptions", {"sim", "lines", "--", "16", "--help"}, "too many arguments"},
    {"LinesThree", {"sim", "lines", "3"}, "1, 2, 4 or 16 lines"},
    {"LinesZero", {"sim", "lines", "0"}, "1, 2, 4 or 16 lines"},
    {"LinesWord", {"sim", "lines", "four"}, "1, 2, 4 or 16 lines"},
    {"PlugWithArgument", {"sim", "plug", "now"}, "too many arguments"},
    {"DemoZeroInterval", {"sim", "demo", "--interval", "0"}, "--interval needs"},
    {"DemoBadInterval", {"sim", "demo", "--interval=fast"}, "--interval needs"},
    {"DemoMissingValue", {"sim", "demo", "--count"}, "needs a value"},
    {"DemoZeroCount", {"sim", "demo", "--count", "0"}, "--count needs"},
    {"DemoUnknownOption", {"sim", "demo", "--loud"}, "unknown argument"},
    {"MonitorBadCount", {"monitor", "--count", "-1"}, "--count needs"},
    {"MonitorBadSeconds", {"monitor", "--seconds", "soon"}, "--seconds needs"},
    {"MonitorUnknownOption", {"monitor", "--xml"}, "unknown argument"},
    {"StatusWithArgument", {"status", "now"}, "unknown argument"},
    {"WordAfterTheEndOfOptions", {"sim", "call", "0", "123", "--", "5"}, "too many arguments"},
    {"UnknownOptionBeforeACommand", {"--loud", "status"}, "\"--loud\""},
    {"DecodeWithoutFile", {"decode"}, "missing arguments"},
    {"DecodeUnknownOption", {"decode", "-x", "a.wav"}, "unknown argument \"-x\""},
};

// Command already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadInputTest : public Command, public ::testing::WithParamInterface<BadInput> {};

// Status 2 marks a command line that is refused; a well-formed command that the box cannot carry
// out exits with 1, as on an unplugged box below.
TEST_P(BadInputTest, FailsWithOneLineAndChangesNothing)
{
    const std::string before = state();
    auto r = box.cidbox(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The command run alone prints its usage on stderr, so the "cidbox: " prefix and the one-line
    // limit are not asked of it.
    if (GetParam().args.empty()) {
        EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    } else {
        // rfind with position 0 can match only at the start, so this tests a prefix without
        // searching the rest.
        EXPECT_EQ(r.err.rfind("cidbox: ", 0), 0u) << r.err;
        EXPECT_EQ(occurrences(r.err, "\n"), 1u) << r.err;
        EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    }
    EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kBadInput),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Command, RefusesACallOnAnUnpluggedBox)
{
    ASSERT_EQ(box.cidbox({"sim", "unplug"}).status, 0);
    // Taken after the unplug, so that the comparison covers the refused call alone.
    const std::string before = state();
    auto r = box.cidbox({"sim", "call", "0", "123"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unplugged"), std::string::npos) << r.err;
    EXPECT_EQ(state(), before);
}

class GoodNumber : public Command, public ::testing::WithParamInterface<const char*> {};

TEST_P(GoodNumber, ArrivesUnchanged)
{
    // The probe starts after the call in SetUp and before the one under test. The expected list
    // below holds just the second call, so moving init would change what is drained.
    auto probe = box.probe();
    probe->ask("init");
    auto r = box.cidbox({"sim", "call", "3", GetParam()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Compares the full list, so a lost, doubled or altered call fails. For the number "7" the
    // list must be exactly "3 7".
    EXPECT_EQ(probe->drain(), std::vector<std::string>{std::string("3 ") + GetParam()});
}

// The last value has 15 digits, the longest accepted; NumberTooLong above tries 16. "P" and "O"
// pass only as whole numbers, since "P123" is refused.
INSTANTIATE_TEST_SUITE_P(Numbers, GoodNumber,
                         ::testing::Values("13800138000", "+8613800138000", "010*12#3", "7", "P",
                                           "O", "123456789012345"));

class Help : public Command, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Requested help goes to stdout with status 0 and leaves stderr empty, unlike the usage that the
// bare command prints as an error.
TEST_P(Help, PrintsUsageAndChangesNothing)
{
    const std::string before = state();
    auto r = box.cidbox(GetParam());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Usage: cidbox", 0), 0u) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(state(), before);
}

// An option with its value does not end the chance to ask for help, so "sim demo --count 3 --help"
// works, and so does "sim lines --help 16", where the help word comes before the positional
// argument.
INSTANTIATE_TEST_SUITE_P(
    Levels, Help,
    ::testing::Values(std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
                      std::vector<std::string>{"sim", "--help"},
                      std::vector<std::string>{"sim", "call", "--help"},
                      std::vector<std::string>{"sim", "unplug", "--help"},
                      std::vector<std::string>{"sim", "plug", "--help"},
                      std::vector<std::string>{"sim", "lines", "--help"},
                      std::vector<std::string>{"sim", "demo", "--help"},
                      std::vector<std::string>{"sim", "demo", "--count", "3", "--help"},
                      std::vector<std::string>{"sim", "status", "--help"},
                      std::vector<std::string>{"monitor", "--help"},
                      std::vector<std::string>{"status", "--help"},
                      std::vector<std::string>{"decode", "--help"},
                      std::vector<std::string>{"decode", "--json", "-h"},
                      std::vector<std::string>{"sim", "lines", "--help", "16"},
                      std::vector<std::string>{"help"}, std::vector<std::string>{"sim", "help"},
                      std::vector<std::string>{"sim", "call", "help"}));

TEST_F(Command, VersionIsTheKitsVersion)
{
    auto r = box.cidbox({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    // CIDBOX_TEST_VERSION must be a string literal, because adjacent literals are joined at
    // compile time. The comparison is exact, including the one newline.
    EXPECT_EQ(r.out, "cidbox " CIDBOX_TEST_VERSION "\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(Command, SimStatusShowsTheBox)
{
    ASSERT_EQ(box.cidbox({"sim", "lines", "2"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "call", "1", "5"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "unplug"}).status, 0);
    auto r = box.cidbox({"sim", "status"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("simulated box: " + box.statePath()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lines: 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("plugged in: no\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("device type: never set\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("calls placed: line 0: 0, line 1: 2\n"), std::string::npos) << r.out;
}

struct StatusCase {
    const char* name;
    // The Default and File cases leave this empty, and expect the setting to come from further
    // down the order: the file if there is one, else the default.
    std::optional<std::string> env;
    std::optional<std::string> file;
    int exit;
    // Looked for on stdout even when the exit status is 1, since status prints its message about
    // an unusable setting there too.
    const char* shows;
};

class StatusTest : public Command, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, ShowsTheSettingAndWhereItCameFrom)
{
    // The file is written only for a case that has one; without it the lookup must go on to the
    // default.
    if (GetParam().file) {
        box.tree.makeDir("config/cidbox");
        box.tree.write("config/cidbox/device", *GetParam().file);
    }
    auto r = box.cidbox({"status"}, {{"CIDBOX_DEVICE", GetParam().env}});
    EXPECT_EQ(r.status, GetParam().exit) << r.err;
    EXPECT_NE(r.out.find(GetParam().shows), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StatusTest,
    ::testing::Values(
        StatusCase{"Default", std::nullopt, std::nullopt, 0, "device: sim, from the default"},
        StatusCase{"Env", "sim", std::nullopt, 0,
                   "device: sim, from the environment variable CIDBOX_DEVICE"},
        StatusCase{"File", std::nullopt, "sim\n", 0, "device: sim, from the file "},
        StatusCase{"SimShowsTheBox", std::nullopt, std::nullopt, 0,
                   "calls placed: line 0: 0, line 1: 1,"},
        StatusCase{"Unusable", "nonsense", std::nullopt, 1,
                   "device: missing box; the setting \"nonsense\" from the environment variable "
                   "CIDBOX_DEVICE cannot be used"},
        StatusCase{"Modem", "modem:/nonexistent/tty", std::nullopt, 0,
                   "device: modem:/nonexistent/tty, from the environment variable CIDBOX_DEVICE"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Command, DemoPlacesPlausibleCallsAndPrintsEach)
{
    auto probe = box.probe();
    probe->ask("init");
    auto r = box.cidbox({"sim", "demo", "--interval", "0.01", "--count", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d line ([0-3]) (P|1[3-9]\d{9}|0\d{9,11})\n)");
    std::vector<std::string> printed;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it)
        printed.push_back((*it)[1].str() + " " + (*it)[2].str());
    // The iterator skips text that does not match, so a malformed line shows up here as a count
    // below 5.
    ASSERT_EQ(printed.size(), 5u) << r.out;
    auto got = probe->drain();
    // Both lists are sorted because calls on different lines may be drained in another order than
    // they were printed. Duplicates stay in, so each call still has to appear as often on both
    // sides.
    std::sort(got.begin(), got.end());
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(got, printed);
}

class ClosedStdio : public Command, public ::testing::WithParamInterface<const char*> {};

// A command started with its output or error closed: the box's state file
// must not take that descriptor, or the command's own lines land in it.
TEST_P(ClosedStdio, NeverWritesIntoTheBox)
{
    auto probe = box.probe();
    probe->ask("init");
    // With sh -c, the first argument after the script becomes $0, here the path of the program.
    // The parameter adds redirections that close descriptors before exec starts the command.
    const std::string shell =
        std::string("exec \"$0\" sim demo --count 3 --interval 0.01 ") + GetParam();
    // Another device setting, so that the command prints a note on stderr too.
    auto r =
        run({"/bin/sh", "-c", shell, kCliPath}, box.env({{"CIDBOX_DEVICE", "modem:/dev/null"}}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The calls must still reach the box when their printed lines have nowhere to go.
    EXPECT_EQ(probe->drain().size(), 3u);
    auto st = box.cidbox({"sim", "status"});
    EXPECT_EQ(st.err.find("damaged"), std::string::npos) << st.err;
    // "line" occurs in each call the demo prints and "cidbox:" starts its messages, so either word
    // in the state file shows output that landed there.
    EXPECT_EQ(readFile(box.statePath()).find("line"), std::string::npos)
        << "output in the state file";
    EXPECT_EQ(readFile(box.statePath()).find("cidbox:"), std::string::npos)
        << "a message in the state file";
}

// A newly opened file takes the lowest free descriptor, so each closed stream leaves a number that
// the state file could get. The last case closes stdin as well, which frees 0, 1 and 2 together.
INSTANTIATE_TEST_SUITE_P(Closed, ClosedStdio,
                         ::testing::Values(">&-", "2>&-", ">&- 2>&-", "<&- >&- 2>&-"));

// Each tick counts toward --count, placed or not, so the demo ends on an
// unplugged box too, and says that the box took fewer calls.
TEST_F(Command, DemoWithACountEndsOnAnUnpluggedBox)
{
    ASSERT_EQ(box.cidbox({"sim", "unplug"}).status, 0);
    auto r = box.cidbox({"sim", "demo", "--count", "3", "--interval", "0.01"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(occurrences(r.out, "box unplugged, no call placed\n"), 3u) << r.out;
    EXPECT_NE(r.err.find("placed 0 of 3 calls"), std::string::npos) << r.err;
}

TEST_F(Command, DemoStopsCleanlyOnSigint)
{
    Process demo({kCliPath, "sim", "demo", "--interval", "0.05"}, box.env());
    // Waits for a printed call, so that the signal meets a demo that is already running. Sent too
    // early, SIGINT could arrive before the handler is installed and kill the process, which is
    // not an exit with status 0.
    ASSERT_TRUE(demo.readLine(10s).has_value());
    demo.signal(SIGINT);
    EXPECT_EQ(demo.waitExit(60s), ExitStatus{0});
}

// ---- monitor --------------------------------------------------------------

class Monitor : public Command {
protected:
    // Puts the program and subcommand in front of the arguments, so {"--count", "2"} runs "cidbox
    // monitor --count 2". It returns after the monitor has announced its polling; a test that
    // places calls sooner could lose them. The check is an EXPECT because a fatal assertion needs
    // a function that returns void.
    std::unique_ptr<Process> start(std::vector<std::string> args, const EnvOverrides& env = {})
    {
        args.insert(args.begin(), {kCliPath, "monitor"});
        auto c = std::make_unique<Process>(args, box.env(env));
        // Calls placed before it opened the box are not its business.
        EXPECT_TRUE(c->waitForStderr("4 lines, polling every 200 ms", 10s)) << c->stderrText();
        return c;
    }
};

// The groups are the line and the number, which the tests join as "1 13800138000" to compare with
// the calls placed.
const std::regex kTextCall(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d line (\d+) (\S+))");

TEST_F(Monitor, PrintsCallsPlacedFromAnotherProcess)
{
    auto m = start({"--count", "2"});
    ASSERT_EQ(box.cidbox({"sim", "call", "1", "13800138000"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "call", "3", "+861012345678"}).status, 0);
    // The monitor ends by itself after its second call, so no signal is needed and the output read
    // next is complete.
    EXPECT_EQ(m->waitExit(10s), ExitStatus{0});
    const std::string out = m->stdoutText();
    std::smatch mt;
    std::vector<std::string> got;
    for (std::sregex_iterator it(out.begin(), out.end(), kTextCall), end; it != end; ++it)
        got.push_back((*it)[1].str() + " " + (*it)[2].str());
    EXPECT_EQ(got, (std::vector<std::string>{"1 13800138000", "3 +861012345678"})) << out;
    // Two newlines for two calls: text that the pattern skipped over would otherwise go unnoticed.
    EXPECT_EQ(occurrences(out, "\n"), 2u) << out;
}

TEST_F(Monitor, PrintsJsonLines)
{
    auto m = start({"--json", "--count", "2"});
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "P"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "call", "2", "010*12#3"}).status, 0);
    EXPECT_EQ(m->waitExit(10s), ExitStatus{0});
    const std::string out = m->stdoutText();
    // The raw string needs the delimiter "re" because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one. The line must be a bare JSON number and
    // the call number a string, and the time carries milliseconds and a UTC offset.
    const std::regex json(
        R"re(\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d","event":"call","line":(\d+),"number":"([^"]*)"\}\n)re");
    std::vector<std::string> got;
    for (std::sregex_iterator it(out.begin(), out.end(), json), end; it != end; ++it)
        got.push_back((*it)[1].str() + " " + (*it)[2].str());
    EXPECT_EQ(got, (std::vector<std::string>{"0 P", "2 010*12#3"})) << out;
}

TEST_F(Monitor, ReportsABoxErrorOnceAndTheRecovery)
{
    auto m = start({});
    ASSERT_EQ(box.cidbox({"sim", "unplug"}).status, 0);
    // Plugged in again only once it has seen the unplugged box.
    ASSERT_TRUE(m->waitForStdout(" box error on line 0", 60s)) << m->stdoutText();
    ASSERT_EQ(box.cidbox({"sim", "plug"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "call", "2", "4444"}).status, 0);
    std::vector<std::string> lines;
    // Stops at three lines or when none comes within 10 s. The loop cannot fail by itself; the
    // size check below catches a shortage, since only one more element is added after it.
    while (lines.size() < 3) {
        auto l = m->readLine(10s);
        if (!l)
            break;
        lines.push_back(*l);
    }
    // Started without --count or --seconds, so the signal is what ends this monitor.
    m->signal(SIGTERM);
    EXPECT_EQ(m->waitExit(60s), ExitStatus{0});
    // Whatever was printed beyond the three lines becomes the fourth element, which must be empty.
    // A repeated box error would land here or push another line out of its place.
    lines.push_back(m->unreadStdout());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" box error on line 0"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" box answering again"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" line 2 4444"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "");
}

struct WriteFailure {
    const char* name;
    const char* shell; // runs the monitor as "$0" monitor
    bool readerGoes;   // the test closes its end of the monitor's output
    // In the shell's form, where death by a signal counts as 128 plus its number: SIGPIPE is 13,
    // which gives 141.
    int status;
    const char* says; // on stderr
};

class MonitorOutput : public Monitor, public ::testing::WithParamInterface<WriteFailure> {};

// Output that cannot be written ends the monitor with an error, instead of
// it taking calls off the box that no one sees.
TEST_P(MonitorOutput, FailingToWriteEndsIt)
{
    // Its output in a pipe whose reader the test is.
    int output[2];
    // O_CLOEXEC keeps the test's own pipe descriptors from staying open in the child. If the child
    // kept the read end, the pipe would still have a reader and writes to it would not fail.
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ProcessOptions options;
    options.stdoutFd = output[1];
    Process m({"/bin/sh", "-c", GetParam().shell, kCliPath}, box.env(), options);
    ::close(output[1]);
    // With the only read end closed, the next write raises SIGPIPE or, where that is ignored,
    // fails with EPIPE.
    if (GetParam().readerGoes)
        ::close(output[0]);
    // Goes on when the monitor is polling or has already ended, since a case may fail at startup
    // and never print that it polls.
    waitUntil([&] { return !m.running() || m.stderrText().find("polling") != std::string::npos; },
              10s);
    // Calls until it notices (one is enough; more do no harm).
    for (int i = 0; i < 50 && m.running(); ++i)
        box.cidbox({"sim", "call", "1", "5550001"});
    const auto status = m.waitExit(10s);
    // Closes the read end in the cases that did not close it above, so it is closed exactly once
    // on either path.
    if (!GetParam().readerGoes)
        ::close(output[0]);
    ASSERT_TRUE(status) << m.stderrText();
    EXPECT_EQ(status->shellStatus(), GetParam().status) << m.stderrText();
    EXPECT_NE(m.stderrText().find(GetParam().says), std::string::npos) << m.stderrText();
}

// An ignored signal stays ignored across exec, so after trap '' PIPE the write returns an error
// that the monitor can report. Without the trap SIGPIPE kills it before it can say so, and stderr
// is only checked for the polling message. Writing to /dev/full fails with ENOSPC, as on a full
// disk.
INSTANTIATE_TEST_SUITE_P(Kinds, MonitorOutput,
                         ::testing::Values(WriteFailure{"OutputClosed", "exec \"$0\" monitor >&-",
                                                        false, 1, "standard output is closed"},
                                           WriteFailure{"DiskFull",
                                                        "exec \"$0\" monitor >/dev/full", false, 1,
                                                        "No space left on device"},
                                           WriteFailure{"ReaderGoneWithSigpipeIgnored",
                                                        "trap '' PIPE; exec \"$0\" monitor", true,
                                                        1, "cannot print the calls: Broken pipe"},
                                           WriteFailure{"ReaderGone", "exec \"$0\" monitor", true,
                                                        128 + SIGPIPE, "polling"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Monitor, AMissingBoxIsOneErrorLineAndStopsAfterItsSeconds)
{
    Process m({kCliPath, "monitor", "--seconds", "1"}, box.env({{"CIDBOX_DEVICE", "nonsense"}}));
    // Running out of its seconds is a normal end, with status 0, even though the box never
    // answered.
    EXPECT_EQ(m.waitExit(10s), ExitStatus{0});
    const std::string out = m.stdoutText();
    EXPECT_EQ(occurrences(out, "\n"), 1u) << out;
    EXPECT_NE(out.find(" box error on line 0\n"), std::string::npos) << out;
    EXPECT_EQ(occurrences(m.stderrText(), "cannot be used"), 1u) << m.stderrText();
}

} // namespace
