// SPDX-License-Identifier: MIT
// The scripted stand-in driver, loaded with dlopen by a child process (the
// dlopen probe), as a program's loader would take it.
#include <cidbox_test/call_log.h>
#include <cidbox_test/dlopen_probe.h>
#include <cidbox_test/environment.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/temp_dir.h>

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>

using namespace cidbox::test;

namespace {

// Drives the library from outside: a child process loads it, takes commands one at a time, and its
// answers, exit status, stderr and call log are compared with what the script asks for. Most tests
// go through probe(), which sets up script and log in a temporary folder and ends the child before
// the log is read. The order of commands matters, because a count call starts a new round and
// scripted events are tied to rounds. The later tests inspect the library files with nm and
// readelf, and run a program linked to the library against different library folders.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

struct ProbeRun {
    std::vector<std::string> out; // the answers, then what it printed as it exited
    std::string err;
    ExitStatus status;
};

// Runs the dlopen probe on `lib` with the script (if any) and log in `dir`:
// the commands one by one, then the end of its input.
ProbeRun probe(const TempDir& dir, const std::vector<std::string>& commands,
               const std::optional<std::string>& script,
               const std::filesystem::path& lib = scriptedLibDir() / "libcidbox.so.1")
{
    // The environment starts empty and takes over only the names listed, so a CIDBOX_SCRIPT set in
    // the caller's shell cannot change the answers.
    Environment env;
    env.inherit("PATH").inherit("ASAN_OPTIONS").inherit("UBSAN_OPTIONS").inherit("LSAN_OPTIONS");
    if (script) {
        env.set("CIDBOX_SCRIPT", dir.write("script", *script).string());
    }
    env.set("CIDBOX_SCRIPT_LOG", dir.file("calls.log").string());
    DlopenProbe p(lib, env);
    ProbeRun r;
    // One command is answered before the next is sent, so an answer's index in out equals its
    // command's index until the exit lines follow.
    for (const auto& c : commands)
        r.out.push_back(p.ask(c));
    auto st = p.finish(std::chrono::seconds(20));
    EXPECT_TRUE(st.has_value()) << "probe hangs";
    // Collected after finish(), because lines printed from exit handlers appear only once the
    // input has ended.
    for (auto& l : p.rest())
        r.out.push_back(std::move(l));
    r.err = p.stderrText();
    // On a timeout the check above has already failed the test; the default value only lets the
    // output gathered so far be returned.
    r.status = st.value_or(ExitStatus{});
    return r;
}

// For recv the answer is the return value, then the bytes written, if there were some, with
// spaces, backslashes and unprintable bytes escaped. "4 1\x20\xc4\xfa\x00" is a result of 4 and
// five bytes, the last being the terminating zero.
struct Step {
    std::string command; // to the probe
    std::string answer;  // its answer line
};

// The name becomes part of the test's name, so it has to be unique in the table and made of
// characters GoogleTest accepts there.
struct ScriptCase {
    const char* name;
    std::optional<std::string> script; // nullopt: CIDBOX_SCRIPT unset
    std::vector<Step> steps;
};

// Round 0 lasts until the first count, and a count begins the next round before it answers. A
// "from" line holds from its round onwards, while an "at" event is handed out once, in its own
// round: a number at 2 gives 0 in round 1, 11 on the first recv of round 2, then 0. Where two
// count lines both apply, the later line in the file wins. Plug also ends an earlier error on a
// line. GarbageScript passes its length, 23, because the text holds zero bytes that would
// otherwise cut it short.
const ScriptCase kCases[] = {
    {"NoScriptFourQuietLines",
     std::nullopt,
     {{"count", "4"}, {"recv 0", "0"}, {"recv 3", "0"}, {"count", "4"}}},
    {"MissingScriptFileIsEmpty", std::nullopt, {{"count", "4"}}},
    {"CountFromRound",
     "count 2\ncount 16 from 3\n",
     {{"count", "2"}, {"count", "2"}, {"count", "16"}, {"count", "16"}}},
    {"LaterCountWins", "count 16 from 2\ncount 1\n", {{"count", "1"}, {"count", "1"}}},
    {"CountZeroAndNegative", "count 0\ncount -3 from 2\n", {{"count", "0"}, {"count", "-3"}}},
    {"NumberOnlyInItsRoundAndOnlyFirstAsk",
     "number 2 13800138000 at 2\n",
     {{"count", "4"},
      {"recv 2", "0"},
      {"count", "4"},
      {"recv 1", "0"},
      {"recv 2", "11 13800138000\\x00"},
      {"recv 2", "0"},
      {"count", "4"},
      {"recv 2", "0"}}},
    {"RoundZeroBeforeAnyCount",
     "number 0 5 at 0\n",
     {{"recv 0", "1 5\\x00"}, {"count", "4"}, {"recv 0", "0"}}},
    {"SameRoundEventsInFileOrder",
     "number 1 111 at 1\nerror 1 at 1\nnumber 1 222 at 1\n",
     {{"count", "4"},
      {"recv 1", "3 111\\x00"},
      {"recv 1", "-1"},
      {"recv 1", "3 222\\x00"},
      {"recv 1", "0"}}},
    {"Escapes",
     "number 0 \\x31\\x20\\xC4\\xfa at 1\nnumber 0 12\\x0034 at 1\nnumber 0 a\\\\b at 1\n",
     {{"count", "4"},
      {"recv 0", "4 1\\x20\\xc4\\xfa\\x00"},
      {"recv 0", "5 12\\x0034\\x00"},
      {"recv 0", "3 a\\\\b\\x00"}}},
    {"RawBytesAsGiven",
     "raw 3 20 3132333435363738393031323334353637383930 at 1\nraw 3 -5 - at 1\n",
     {{"count", "4"}, {"recv 3", "20 12345678901234567890"}, {"recv 3", "-5"}}},
    {"ErrorFromUnplugPlug",
     "error 1 from 2\nunplug from 4\nplug from 5\nnumber 0 7 at 4\nnumber 0 8 at 5\n",
     {{"count", "4"},
      {"recv 1", "0"},
      {"count", "4"},
      {"recv 0", "0"},
      {"recv 1", "-1"},
      {"count", "4"},
      {"recv 1", "-1"},
      {"count", "4"},
      {"recv 0", "-1"},
      {"recv 2", "-1"},
      {"count", "4"},
      {"recv 0", "1 8\\x00"},
      {"recv 1", "0"}}},
    {"CommentsBlankAndBadLinesIgnored",
     "# a comment\n\ncount 2 # two lines\nbogus line\nnumber 0 1234567890123456 at 1\n"
     "count x\nnumber 0 42 at\nerror 70000 at 1\ndelay BX_Nothing 5\nnumber 0 42 at 1\n",
     {{"count", "2"}, {"recv 0", "2 42\\x00"}}},
    {"GarbageScript",
     std::string("\xff\xfe\x00garbage\n\x00\x00\n\\x\nnumber", 23),
     {{"count", "4"}, {"recv 0", "0"}}},
    {"LineIndexFromLow16Bits", "number 1 9 at 1\n", {{"count", "4"}, {"recv 0x10001", "1 9\\x00"}}},
    {"AppendedAtNextIsTheFollowingRound",
     "count 3\n",
     {{"count", "3"},
      {"append number 0 77 at next", "0"},
      {"recv 0", "0"},
      {"count", "3"},
      {"recv 0", "2 77\\x00"},
      {"count", "3"},
      {"recv 0", "0"}}},
    {"AppendedLinesKeepEarlierState",
     "number 0 1 at 1\n",
     {{"count", "4"},
      {"recv 0", "1 1\\x00"},
      {"append count 1", "0"},
      {"recv 0", "0"},
      {"count", "1"},
      {"recv 0", "0"}}},
    {"OtherFunctionsAnswerZero", "count 2\n", {{"init", "0"}, {"type 4", "0"}, {"free", "0"}}},
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside ScriptCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptedDriverScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedDriverScript, AnswersAsScripted)
{
    const ScriptCase& c = GetParam();
    TempDir dir("script");
    std::vector<std::string> commands;
    std::vector<std::string> answers;
    // Split into two lists so that the whole conversation is compared at once and a failure shows
    // the answers around the wrong one.
    for (const auto& step : c.steps) {
        commands.push_back(step.command);
        answers.push_back(step.answer);
    }
    ProbeRun r = probe(dir, commands, c.script);
    EXPECT_TRUE(r.status.ok()) << r.status.describe() << "\n" << r.err;
    // The output includes lines printed at exit, so unexpected extra output fails a case just as a
    // wrong answer does.
    EXPECT_EQ(r.out, answers) << "stderr:\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptedDriverScript, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScriptedDriver, ReportsEachBadLineOnceWithItsPlace)
{
    TempDir dir("script");
    // The script grows while it is in use and is followed by more calls, so a bad line reported
    // again on a later read would show up as a third error line.
    ProbeRun r = probe(dir, {"count", "append count 2", "count", "recv 0", "count"},
                       "bogus line\ncount 3\nnumber 0 1234567890123456 at 1\n");
    EXPECT_EQ(r.out, (std::vector<std::string>{"3", "0", "2", "0", "2"}));
    const auto errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 2u) << r.err;
    EXPECT_NE(errLines[0].find(":1:"), std::string::npos) << errLines[0];
    EXPECT_NE(errLines[0].find("\"bogus line\""), std::string::npos) << errLines[0];
    EXPECT_NE(errLines[1].find(":3:"), std::string::npos) << errLines[1];
}

TEST(ScriptedDriver, CallLogHasOneLinePerCallInOrder)
{
    TempDir dir("log");
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Taken before the child starts and on the system-wide monotonic clock, so it is a lower bound
    // for the logged times. The seconds are widened before multiplying, which keeps the product in
    // 64 bits: 5 s and 3 ns give 5000000003.
    const int64_t before = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    ProbeRun r = probe(dir, {"init", "type 4", "count", "recv 2", "recv 0x10003", "free"},
                       "number 2 13800138000 at 1\nerror 3 at 1\n");
    ASSERT_TRUE(r.status.ok()) << r.err;

    const std::string text = readFile(dir.file("calls.log"));
    // Checks the raw text separately from the parser, so the written format stays fixed even if
    // the parser accepts more. The argument is optional because BX_Init, BX_GetCount and BX_Free
    // take none.
    const std::regex shape(R"(\d+ \d+ BX_[A-Za-z]+( -?\d+)? -> -?\d+)");
    for (const auto& l : lines(text))
        EXPECT_TRUE(std::regex_match(l, shape)) << l;

    CallLog log(dir.file("calls.log"));
    EXPECT_TRUE(log.malformed().empty());
    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), 6u) << text;
    EXPECT_EQ(log.functions(),
              (std::vector<std::string>{"BX_Init", "BX_SetType", "BX_GetCount", "BX_ReceiveCID",
                                        "BX_ReceiveCID", "BX_Free"}));
    EXPECT_EQ(calls[0].arg, std::nullopt);
    EXPECT_EQ(calls[1].arg, 4);
    EXPECT_EQ(calls[2].result, 4);
    EXPECT_EQ(calls[3].arg, 2);
    // The result is the length of the number without its terminating zero: 13800138000 has 11
    // digits.
    EXPECT_EQ(calls[3].result, 11);
    EXPECT_EQ(calls[4].arg, 3); // the index as the driver took it: its low 16 bits
    EXPECT_EQ(calls[4].result, -1);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].pid, calls[0].pid);
        EXPECT_GE(calls[i].ns, before);
        if (i > 0) {
            EXPECT_GE(calls[i].ns, calls[i - 1].ns);
        }
        // Turning a parsed call back into text has to give the logged line again, so parsing loses
        // nothing.
        EXPECT_EQ(calls[i].toString(), lines(text)[i]);
    }
    EXPECT_EQ(log.count("BX_ReceiveCID"), 2u);
}

TEST(ScriptedDriver, ThreadsNeverTearLogLines)
{
    TempDir dir("threads");
    // Eight threads with 250 asks make 2000 calls. No count is made, so they stay in round 0,
    // where the event is waiting.
    ProbeRun r = probe(dir, {"threads 8 250"}, "number 0 1 at 0\n");
    ASSERT_TRUE(r.status.ok()) << r.err;
    EXPECT_EQ(r.out, std::vector<std::string>{"0"});
    CallLog log(dir.file("calls.log"));
    // Two lines mixed together would appear here as malformed or lower the total below 2000.
    EXPECT_TRUE(log.malformed().empty());
    const auto calls = log.calls();
    EXPECT_EQ(calls.size(), 2000u);
    // The one scripted event goes to exactly one of the 2000 asks.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.result == 1; }), 1);
}

TEST(ScriptedDriver, AnswersCallsMadeWhileTheProgramExits)
{
    TempDir dir("atexit");
    ProbeRun r = probe(dir, {"count", "atexit"}, "number 0 5 at 2\n");
    EXPECT_TRUE(r.status.ok()) << r.status.describe() << "\n" << r.err;
    // The first count opens round 1 and the one made during exit opens round 2, where the number
    // is due. The late line therefore reads 4 lines, a result of 1 for the one-digit number, and 0
    // from BX_Free.
    EXPECT_EQ(r.out, (std::vector<std::string>{"4", "0", "late 4 1 0"}));
    EXPECT_EQ(CallLog(dir.file("calls.log")).functions(),
              (std::vector<std::string>{"BX_GetCount", "BX_GetCount", "BX_ReceiveCID", "BX_Free"}));
}

TEST(ScriptedDriver, DelaySlowsEveryCallOfItsFunction)
{
    TempDir dir("delay");
    // The closing recv has no delay of its own; it is there to mark when the third count's sleep
    // ended, giving three gaps to measure.
    ProbeRun r = probe(dir, {"count", "count", "count", "recv 0"}, "delay BX_GetCount 120\n");
    ASSERT_TRUE(r.status.ok()) << r.err;
    const auto calls = CallLog(dir.file("calls.log")).calls();
    ASSERT_EQ(calls.size(), 4u);
    // A call is logged with the time it began: each begins after the
    // previous one slept. Lower bounds only; a loaded machine is slower.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].ns - calls[i - 1].ns, 115'000'000) << i;
}

TEST(ScriptedDriver, WithoutLogNothingIsWritten)
{
    TempDir dir("nolog");
    // Built by hand because probe() sets CIDBOX_SCRIPT_LOG, which has to be absent here.
    Environment env;
    env.inherit("PATH").inherit("ASAN_OPTIONS").inherit("UBSAN_OPTIONS").inherit("LSAN_OPTIONS");
    ProcessOptions inDir;
    // The child works inside the empty folder, so a log written under a relative default name
    // would be found by the last check.
    inDir.workDir = dir.path();
    DlopenProbe p(scriptedLibDir() / "libcidbox.so.1", env, inDir);
    EXPECT_EQ(p.ask("count"), "4");
    ASSERT_TRUE(p.finish(std::chrono::seconds(20)).value_or(ExitStatus{}).ok());
    EXPECT_TRUE(p.rest().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// --- The libraries as files: SONAME, exports, the variants -----------------

std::string run(const std::vector<std::string>& argv)
{
    // Neither a failing exit status nor a timeout is passed on; callers notice only through text
    // missing from the output.
    Process p(argv, Environment::current());
    p.waitExit(std::chrono::seconds(20));
    return p.stdoutText();
}

std::vector<std::string> dynamicSymbols(const std::filesystem::path& lib)
{
    std::vector<std::string> names;
    for (const auto& l : lines(run({"nm", "-D", "--defined-only", lib.string()}))) {
        // The name is the last field: "0000000000001139 T BX_Init" gives BX_Init.
        auto sp = l.rfind(' ');
        names.push_back(sp == std::string::npos ? l : l.substr(sp + 1));
    }
    // The result is compared as a whole list, so expected names have to be written in sorted
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ScriptedDriverFile, ExportsExactlyTheFiveFunctionsUnderTheDriversSoname)
{
    const auto lib = scriptedLibDir() / "libcidbox.so.1";
    // Equality catches a helper symbol exported by accident as well as a missing function.
    EXPECT_EQ(dynamicSymbols(lib), (std::vector<std::string>{"BX_Free", "BX_GetCount", "BX_Init",
                                                             "BX_ReceiveCID", "BX_SetType"}));
    // A program linked to the library records this name and asks the loader for it, so another
    // soname would keep the library from standing in for the driver.
    EXPECT_NE(run({"readelf", "-d", lib.string()}).find("Library soname: [libcidbox.so.1]"),
              std::string::npos);
}

class WithoutVariant : public ::testing::TestWithParam<std::string> {};

TEST_P(WithoutVariant, LacksOnlyItsFunction)
{
    const std::string missing = GetParam();
    // The variants share one file name and differ by folder, so a library path alone can select
    // one.
    const auto lib = withoutLibDir(missing) / "libcidbox.so.1";
    TempDir dir("without");
    std::vector<std::string> cmds;
    std::vector<std::string> expected;
    for (const char* fn : {"BX_Init", "BX_SetType", "BX_GetCount", "BX_ReceiveCID", "BX_Free"}) {
        cmds.push_back(std::string("sym ") + fn);
        // The names are only looked up, not called, so a missing one gives an answer instead of a
        // crash. With BX_GetCount left out, the third entry alone is "absent". The comparison is
        // by content because missing is a std::string.
        expected.emplace_back(fn == missing ? "absent" : "present");
    }
    ProbeRun r = probe(dir, cmds, std::nullopt, lib);
    EXPECT_EQ(r.out, expected) << r.err;
    EXPECT_NE(run({"readelf", "-d", lib.string()}).find("Library soname: [libcidbox.so.1]"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Functions, WithoutVariant,
                         ::testing::Values("BX_Init", "BX_SetType", "BX_GetCount", "BX_ReceiveCID",
                                           "BX_Free"),
                         [](const auto& p) { return p.param; });

} // namespace

// --- Taking the place of the real driver ---------------------------------

namespace {

struct LinkedRun {
    std::string out;
    std::string err;
    ExitStatus status;
    std::vector<Call> calls;
};

LinkedRun runLinked(const std::filesystem::path& libDir)
{
    ProgramEnv env; // private runtime folder: the real driver's box is its own
    // An empty folder leaves LD_LIBRARY_PATH unset, so the program finds its library the way it
    // was linked to.
    env.useLibDir(libDir);
    // Seven differs from the 4 given without a script, so seeing it in the output proves that the
    // script was read.
    env.writeScript("count 7\n");
    Process p = env.start(linkedProbe());
    auto st = p.waitExit(std::chrono::seconds(20));
    // The log is read after the wait, so a program that has exited has made its last entry, and
    // while env still exists.
    return {p.stdoutText(), p.stderrText(), st.value_or(ExitStatus{}), env.log().calls()};
}

} // namespace

TEST(ScriptedDriverLoader, LibraryPathPutsTheStandInInPlaceOfTheRealDriver)
{
    const LinkedRun real = runLinked({});
    ASSERT_TRUE(real.status.ok()) << real.status.describe() << real.err;
    // rfind with position 0 matches only at the start, so this is a prefix test. The next check
    // pins just the end of the path, leaving the folder above lib open.
    EXPECT_EQ(real.out.rfind("started\nlibrary ", 0), 0u) << real.out;
    EXPECT_NE(real.out.find("/lib/libcidbox.so.1\ncount "), std::string::npos) << real.out;
    EXPECT_EQ(real.out.find("count 7"), std::string::npos) << "the real driver read the script?";
    EXPECT_TRUE(real.calls.empty());

    const LinkedRun scripted = runLinked(scriptedLibDir());
    ASSERT_TRUE(scripted.status.ok()) << scripted.err;
    EXPECT_EQ(scripted.out,
              "started\nlibrary " + (scriptedLibDir() / "libcidbox.so.1").string() + "\ncount 7\n");
    // The linked program asks for no caller number, so three calls are the complete list.
    EXPECT_EQ(functionsOf(scripted.calls),
              (std::vector<std::string>{"BX_Init", "BX_SetType", "BX_GetCount"}));
}

TEST(ScriptedDriverLoader, ProgramBoundAtLoadDoesNotStartWithoutAFunction)
{
    const LinkedRun r = runLinked(withoutLibDir("BX_GetCount"));
    EXPECT_EQ(r.out, ""); // not even main() ran
    // 127 is the status glibc's dynamic loader exits with when it cannot resolve a symbol at
    // startup. The program is bound at load, so the gap is found before main() and nothing is
    // logged, even for the functions that are present.
    EXPECT_EQ(r.status.code, 127) << r.status.describe();
    EXPECT_NE(r.err.find("BX_GetCount"), std::string::npos) << r.err;
    EXPECT_TRUE(r.calls.empty());
}
