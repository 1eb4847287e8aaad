// SPDX-License-Identifier: MIT
// Child processes and private folders of the test helpers.
#include <cidbox_test/environment.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/temp_dir.h>
#include <cidbox_test/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cidbox::test;

namespace {

// A zombie counts as gone: it only waits for its new parent to reap it.
bool alive(int pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

Environment minimal()
{
    Environment env;
    env.inherit("PATH").inherit("ASAN_OPTIONS").inherit("LSAN_OPTIONS").inherit("UBSAN_OPTIONS");
    return env;
}

} // namespace

TEST(Process, CapturesOutputAndExitCode)
{
    Process p({"sh", "-c", "echo out; echo err >&2; exit 3"}, minimal());
    auto st = p.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(st);
    EXPECT_EQ(*st, (ExitStatus{3, 0}));
    EXPECT_EQ(p.stdoutText(), "out\n");
    EXPECT_EQ(p.stderrText(), "err\n");
    EXPECT_FALSE(p.running());
}

// Diagnostics and results in one stream, as on a terminal: a test finds
// each in its place among the others.
TEST(Process, TakesItsStderrIntoItsStdoutInTheOrderWritten)
{
    ProcessOptions options;
    options.stderrToStdout = true;
    Process p({"sh", "-c", "echo one; echo two >&2; echo three; echo four >&2"}, minimal(),
              options);
    EXPECT_EQ(p.readLineWith("t", std::chrono::seconds(10)), "two");
    EXPECT_EQ(p.readLineWith("ou", std::chrono::seconds(10)), "four");
    EXPECT_EQ(p.readLineWith("one", std::chrono::milliseconds(50)), std::nullopt) << "passed over";
    ASSERT_EQ(p.waitExit(std::chrono::seconds(10)), ExitStatus{0});
    EXPECT_EQ(p.stdoutText(), "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(p.stderrText(), "");
}

TEST(Process, GetsExactlyTheGivenEnvironment)
{
    Environment env;
    env.set("ONLY", "this value");
    Process p({"/usr/bin/env"}, env);
    ASSERT_TRUE(p.waitExit(std::chrono::seconds(10)));
    EXPECT_EQ(p.stdoutText(), "ONLY=this value\n");
}

TEST(Process, ReportsSignalAndTimeout)
{
    Process p({"sleep", "30"}, minimal());
    EXPECT_FALSE(p.waitExit(std::chrono::milliseconds(50)));
    EXPECT_TRUE(p.running());
    p.terminate();
    auto st = p.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(st);
    EXPECT_EQ(st->signal, SIGTERM);
    EXPECT_FALSE(st->ok());
}

TEST(Process, DestructorKillsTheChildAndItsChildren)
{
    int pid = 0;
    int grandchild = 0;
    {
        Process p({"sh", "-c", "sleep 30 & echo $!; wait"}, minimal());
        ASSERT_TRUE(p.waitForStdout("\n", std::chrono::seconds(10)));
        pid = p.pid();
        grandchild = std::stoi(p.stdoutText());
        EXPECT_TRUE(alive(grandchild));
    }
    EXPECT_FALSE(alive(pid));
    // The grandchild is not ours to reap; it only has to be gone. The bound
    // is for a loaded machine: the wait ends when it is.
    EXPECT_TRUE(waitUntil([&] { return !alive(grandchild); }, std::chrono::seconds(30)));
}

TEST(Process, ThrowsWhenTheProgramCannotStart)
{
    EXPECT_THROW(Process({"/nonexistent/program"}, minimal()), std::runtime_error);
    EXPECT_THROW(Process({"no-such-program-anywhere"}, minimal()), std::runtime_error);
}

// A conversation on stdin and stdout, as with a probe that answers commands.
TEST(Process, TalksThroughItsStdinLineByLine)
{
    ProcessOptions options;
    options.stdinPipe = true;
    Process p({"sh", "-c", "while read -r w; do echo \"got $w\"; done; printf tail"}, minimal(),
              options);
    p.sendLine("one");
    EXPECT_EQ(p.readLine(std::chrono::seconds(10)), "got one");
    p.send("two\nthree\n");
    EXPECT_EQ(p.readLine(std::chrono::seconds(10)), "got two");
    EXPECT_EQ(p.readLine(std::chrono::seconds(10)), "got three");
    // Nothing more until it is asked: no line, and it still runs.
    EXPECT_EQ(p.readLine(std::chrono::milliseconds(50)), std::nullopt);
    EXPECT_TRUE(p.running());
    p.closeStdin(); // the end of its input ends the loop
    ASSERT_EQ(p.waitExit(std::chrono::seconds(10)), ExitStatus{0});
    // An unfinished last line is no line, but it is there to be read.
    EXPECT_EQ(p.readLine(std::chrono::seconds(10)), std::nullopt);
    EXPECT_EQ(p.unreadStdout(), "tail");
    EXPECT_EQ(p.stdoutText(), "got one\ngot two\ngot three\ntail");
}

TEST(Process, SendingToAChildThatNoLongerReadsThrowsInsteadOfEndingTheTest)
{
    ProcessOptions options;
    options.stdinPipe = true;
    Process p({"sh", "-c", "exec 0<&-; echo closed; sleep 30"}, minimal(), options);
    ASSERT_EQ(p.readLine(std::chrono::seconds(10)), "closed");
    EXPECT_THROW(p.sendLine("anyone there?"), std::runtime_error);
    EXPECT_TRUE(p.running());

    Process plain({"true"}, minimal());
    EXPECT_THROW(plain.send("x"), std::runtime_error); // its stdin is /dev/null
}

// The test holds the other end of the child's stdout and can go away.
TEST(Process, WritesItsStdoutToAGivenDescriptor)
{
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ProcessOptions options;
    options.stdoutFd = out[1];
    options.stdinPipe = true; // it waits for the end of its input
    Process p({"sh", "-c", "echo first; read -r x; echo second"}, minimal(), options);
    ::close(out[1]);
    char buf[16] = {};
    ASSERT_EQ(::read(out[0], buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "first\n");
    ::close(out[0]); // the reader is gone: its next line ends it with SIGPIPE
    p.closeStdin();
    const auto st = p.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(st);
    EXPECT_EQ(st->signal, SIGPIPE);
    EXPECT_EQ(p.stdoutText(), "");
}

struct RunCase {
    const char* name;
    std::vector<std::string> argv;
    std::chrono::milliseconds timeout;
    int status; // as a shell's $? gives it; -1 for killed after the timeout
    const char* out;
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class Run : public ::testing::TestWithParam<RunCase> {};

TEST_P(Run, GivesTheStatusAsAShellDoesAndTheOutput)
{
    const RunCase& c = GetParam();
    const RunResult r = run(c.argv, minimal(), c.timeout);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Run,
    ::testing::Values(
        RunCase{"Exit", {"sh", "-c", "echo hi; exit 7"}, std::chrono::seconds(10), 7, "hi\n"},
        RunCase{"Signal",
                {"sh", "-c", "echo x; kill -TERM $$"},
                std::chrono::seconds(10),
                128 + SIGTERM,
                "x\n"},
        RunCase{"Timeout",
                {"sh", "-c", "echo early; exec sleep 30"},
                std::chrono::milliseconds(300),
                -1,
                "early\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TempDir, IsPrivateAndRemovedWithItsContent)
{
    std::filesystem::path where;
    {
        TempDir d("unit");
        where = d.path();
        struct stat st {};
        ASSERT_EQ(::stat(where.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        d.write("a", "one\n");
        d.append("a", "two\n");
        EXPECT_EQ(d.read("a"), "one\ntwo\n");
        d.makeDir("sub");
        d.write("sub/b", "x");
    }
    EXPECT_FALSE(std::filesystem::exists(where));
}

// Tests take permissions away from folders to see what the driver does.
TEST(TempDir, IsRemovedEvenWithFoldersWithoutPermissions)
{
    std::filesystem::path where;
    {
        TempDir d("unit");
        where = d.path();
        const auto locked = d.makeDir("locked", 0700);
        d.write("locked/file", "x");
        d.makeDir("locked/deeper", 0);
        struct stat st {};
        ASSERT_EQ(::stat((where / "locked/deeper").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0u);
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        EXPECT_EQ(d.makeDir("shared", 01777), where / "shared");
        ASSERT_EQ(::stat((where / "shared").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 01777u);
    }
    EXPECT_FALSE(std::filesystem::exists(where));
}

TEST(Environment, AppliesOverridesInOrder)
{
    Environment env;
    env.set("KEEP", "1").set("DROP", "2");
    env.apply({{"DROP", std::nullopt}, {"NEW", "3"}, {"KEEP", "4"}, {"NEW", std::nullopt}});
    EXPECT_EQ(env.entries(), (std::vector<std::string>{"KEEP=4"}));
}

TEST(ProgramEnv, PointsTheProgramAtPrivateFoldersAndTheScriptedDriver)
{
    setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv("CIDBOX_DEVICE", "modem:/dev/null", 1);
    ProgramEnv pe(":99");
    const Environment env = pe.environment();
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("CIDBOX_DEVICE");

    EXPECT_EQ(env.get("DISPLAY"), ":99");
    EXPECT_EQ(env.get("LANG"), "zh_CN.UTF-8");
    EXPECT_EQ(env.get("LC_ALL"), "zh_CN.UTF-8");
    EXPECT_EQ(env.get("QT_QPA_PLATFORM"), "xcb");
    EXPECT_FALSE(env.has("AT_SPI_BUS_ADDRESS"));
    EXPECT_FALSE(env.has("CIDBOX_DEVICE")); // nothing of the caller's own setting leaks in
    EXPECT_EQ(env.get("CIDBOX_SCRIPT"), pe.scriptPath().string());
    EXPECT_EQ(env.get("CIDBOX_SCRIPT_LOG"), pe.logPath().string());
    struct stat st {};
    ASSERT_EQ(::stat(env.get("XDG_RUNTIME_DIR")->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_directory(*env.get("XDG_CONFIG_HOME")));
    EXPECT_TRUE(std::filesystem::is_directory(*env.get("HOME")));
    EXPECT_NE(env.get("LD_LIBRARY_PATH").value_or("").find("testlib/scripted"), std::string::npos);
    EXPECT_NE(env.get("ASAN_OPTIONS").value_or("").find("testsupport/asan.supp"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(sourceDir() / "testsupport/asan.supp"));

    pe.useLibDir({}).setLocale("de_DE.UTF-8").set("EXTRA", "1");
    const Environment env2 = pe.environment();
    EXPECT_FALSE(env2.has("LD_LIBRARY_PATH"));
    EXPECT_EQ(env2.get("LC_ALL"), "de_DE.UTF-8");
    EXPECT_EQ(env2.get("EXTRA"), "1");
}
