// SPDX-License-Identifier: MIT
// The modem backend where users meet it: inside the real libcidbox.so.1
// loaded by the dynamic loader, and behind `cidbox monitor` and `cidbox
// status` run as processes, with fake modems on pseudo-terminals.
#include "cid_fixtures.h"
#include "fake_modem.h"

#include "cidbox.h"

#include <cidbox_test/bound_driver.h>
#include <cidbox_test/environment.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace cidbox::modem {
namespace {

using namespace std::chrono_literals;
using cidbox::test::Environment;
using cidbox::test::EnvOverrides;
using cidbox::test::Process;
using cidbox::test::ProcessOptions;
using testkit::DeviceLink;
using testkit::FakeModem;
using testkit::TempRuntimeDir;

// The command and the library under test. A run as another user (CI runs
// as root) names copies that user can reach instead.
std::string cliPath()
{
    const char* p = std::getenv("CIDBOX_TEST_CLI");
    return p && *p ? p : test::cidboxCommand().string();
}
std::string libPath()
{
    const char* p = std::getenv("CIDBOX_TEST_LIB");
    return p && *p ? p : test::realLibrary().string();
}

constexpr auto kPatience = 8s;      // generous for a loaded machine
constexpr auto kStopPatience = 60s; // a loaded sanitizer build ends slowly

// A program (the command) in this test's environment with `more`; with
// `withStderr`, its diagnostics in its stdout among its results.
Process start(std::vector<std::string> argv, const EnvOverrides& more, bool withStderr = false)
{
    ProcessOptions options;
    options.stderrToStdout = withStderr;
    return Process(std::move(argv), Environment::current().apply(more), options);
}

// What a program that ends by itself printed.
std::string runToEnd(const std::vector<std::string>& argv, const EnvOverrides& more)
{
    return cidbox::test::run(argv, Environment::current().apply(more), kPatience).out;
}

class ModemProcess : public ::testing::Test {
protected:
    // CIDBOX_DEVICE for these modems.
    EnvOverrides setting(const std::vector<std::string>& paths, const char* debug = nullptr) const
    {
        std::string s = "modem:";
        for (std::size_t i = 0; i < paths.size(); ++i)
            s += (i ? "," : "") + paths[i];
        EnvOverrides env = {{"CIDBOX_DEVICE", s}};
        if (debug)
            env.emplace_back("CIDBOX_DEBUG", debug);
        return env;
    }
    TempRuntimeDir runtime_;
};

TEST_F(ModemProcess, MonitorShowsCallsOfTwoModemsAndAnUnplugAndReplug)
{
    DeviceLink link(runtime_.path() + "/modem0");
    auto first = std::make_unique<FakeModem>();
    FakeModem second;
    link.pointTo(first->path());
    const std::vector<std::string> paths = {link.path(), second.path()};
    Process monitor = start({cliPath(), "monitor", "--json"}, setting(paths));
    ASSERT_TRUE(first->waitCallerIdOn(kPatience));
    ASSERT_TRUE(second.waitCallerIdOn(kPatience));

    second.send("RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5550001\r\n");
    EXPECT_TRUE(monitor.readLineWith("\"number\":\"5550001\"", kPatience)) << monitor.stdoutText();
    EXPECT_NE(monitor.stdoutText().find("\"line\":1"), std::string::npos) << monitor.stdoutText();
    first->send("RING\r\n" + fixtures::hex(fixtures::mdmfCall("5550000")) + "\r\n");
    const std::string call0 =
        monitor.readLineWith("\"number\":\"5550000\"", kPatience).value_or("");
    EXPECT_NE(call0.find("\"line\":0"), std::string::npos) << monitor.stdoutText();

    const std::string status = runToEnd({cliPath(), "status"}, setting(paths));
    EXPECT_NE(status.find("line 0: " + link.path() + ": open, caller-ID on with AT+VCID=1"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("line 1: " + second.path() + ": open"), std::string::npos) << status;

    first->unplug();
    link.remove();
    EXPECT_TRUE(monitor.readLineWith("\"event\":\"error\"", kPatience)) << monitor.stdoutText();
    FakeModem replugged;
    link.pointTo(replugged.path());
    ASSERT_TRUE(replugged.waitCallerIdOn(kPatience));
    EXPECT_TRUE(monitor.readLineWith("\"event\":\"ok\"", kPatience)) << monitor.stdoutText();
    replugged.send("RING\r\nNMBR = 5550002\r\n");
    const std::string again =
        monitor.readLineWith("\"number\":\"5550002\"", kPatience).value_or("");
    EXPECT_NE(again.find("\"line\":0"), std::string::npos) << monitor.stdoutText();

    monitor.stop(kStopPatience);
    const std::string after = runToEnd({cliPath(), "status"}, setting(paths));
    EXPECT_NE(after.find("no program has the box open"), std::string::npos) << after;
}

// Copies FILE into DIR (made if needed) with the mode MODE.
void copyInto(const std::string& file, const std::string& dir, mode_t mode)
{
    std::filesystem::create_directories(dir);
    const auto to = std::filesystem::path(dir) / std::filesystem::path(file).filename();
    std::filesystem::copy_file(file, to, std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), mode);
    ::chmod(dir.c_str(), 0755);
}

// While a later line fails, calls on an earlier one go on: the failure is
// printed once, with no false "answering again" around those calls.
TEST_F(ModemProcess, MonitorReportsALaterFailingLineOnce)
{
    FakeModem modem;
    const std::string missing = runtime_.path() + "/no-such-modem";
    Process monitor = start({cliPath(), "monitor"}, setting({modem.path(), missing}));
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    for (const char* n : {"5550001", "5550002", "5550003"}) {
        modem.send(std::string("RING\r\nNMBR = ") + n + "\r\n");
        ASSERT_TRUE(monitor.readLineWith(std::string("line 0 ") + n, kPatience))
            << monitor.stdoutText();
    }
    const std::string out = monitor.stdoutText();
    const auto first = out.find("box error on line 1");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("box error on line 1", first + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("answering again"), std::string::npos) << out;
}

// CIDBOX_DEVICE=modem:/dev/tty names the terminal the program runs in: it
// is refused before anything is sent to it or changed on it.
TEST_F(ModemProcess, ControllingTerminalIsRefusedAndLeftAsItWas)
{
    const std::string cli = cliPath(); // before the fork: the child only execs
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("CIDBOX_DEVICE", "modem:/dev/tty", 1);
        ::setenv("CIDBOX_DEBUG", "1", 1);
        ::execl(cli.c_str(), cli.c_str(), "monitor", "--seconds", "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    termios before{};
    ::tcgetattr(master, &before); // the child's terminal, as it starts
    std::string out;
    for (char buf[512];;) { // to the end of the program: the pty then reads EIO
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            break;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    termios after{};
    const bool readable = ::tcgetattr(master, &after) == 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_NE(out.find("/dev/tty is the terminal this program runs in"), std::string::npos) << out;
    EXPECT_EQ(out.find("ATZ"), std::string::npos) << out;
    EXPECT_NE(out.find("box error on line 0"), std::string::npos) << out;
    if (readable) {
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    }
}

TEST_F(ModemProcess, PermissionProblemIsReportedOnceWithTheRemedy)
{
    FakeModem modem;
    std::vector<std::string> argv = {cliPath(), "monitor"};
    std::unique_ptr<TempRuntimeDir> programs;
    if (::geteuid() == 0) {
        // Root opens anything: run the command as nobody instead, from copies
        // in a folder nobody may enter (the build tree may be under /root).
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "needs setpriv";
        ASSERT_EQ(::chmod(modem.path().c_str(), 0600), 0);
        programs = std::make_unique<TempRuntimeDir>();
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); // the box stays where it was
        ASSERT_EQ(::chmod(programs->path().c_str(), 0755), 0);
        copyInto(cliPath(), programs->path() + "/bin", 0755);
        copyInto(libPath(), programs->path() + "/lib", 0644);
        ASSERT_EQ(::chown(runtime_.path().c_str(), 65534, 65534), 0);
        argv = {"/usr/bin/setpriv",
                "--reuid=65534",
                "--regid=65534",
                "--clear-groups",
                programs->path() + "/bin/cidbox",
                "monitor"};
    } else {
        ASSERT_EQ(::chmod(modem.path().c_str(), 0), 0);
    }
    // The debug setting tells each attempt to open: the remedy must come
    // once over several of them.
    Process monitor = start(argv, setting({modem.path()}, "1"), true);
    const std::string attempt = modem.path() + ": cannot open " + modem.path();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(monitor.readLineWith(attempt, kPatience)) << monitor.stdoutText();
    if (monitor.stdoutText().find("box error on line 0") == std::string::npos) {
        EXPECT_TRUE(monitor.readLineWith("box error on line 0", kPatience)) << monitor.stdoutText();
    }
    monitor.stop(kStopPatience);
    const std::string out = monitor.stdoutText();
    const std::string advice = "no permission to open the modem " + modem.path();
    const auto first = out.find(advice);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(advice, first + 1), std::string::npos) << "reported more than once:\n"
                                                              << out;
    EXPECT_NE(out.find("usermod -aG"), std::string::npos) << out;
}

TEST_F(ModemProcess, DroppedBlocksAreReportedOnlyUnderTheDebugSetting)
{
    const std::string bad =
        "RING\r\n" + fixtures::hex(fixtures::withBadChecksum(fixtures::mdmfCall("5551212"))) +
        "\r\n";
    {
        FakeModem modem;
        Process monitor = start({cliPath(), "monitor"}, setting({modem.path()}, "1"), true);
        ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
        modem.send(bad);
        EXPECT_TRUE(monitor.readLineWith("dropped packet: bad checksum", kPatience))
            << monitor.stdoutText();
        EXPECT_EQ(monitor.stdoutText().find("5551212"), std::string::npos) << monitor.stdoutText();
    }
    {
        FakeModem modem;
        Process monitor = start({cliPath(), "monitor"}, setting({modem.path()}, ""), true);
        ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
        modem.send(bad);
        EXPECT_FALSE(monitor.readLineWith("bad checksum", 1s)) << monitor.stdoutText();
        EXPECT_EQ(monitor.stdoutText().find("5551212"), std::string::npos) << monitor.stdoutText();
    }
}

// The library as a program binds it, unloaded while the readers run.
TEST_F(ModemProcess, LibraryServesTwoModemsAndUnloadsCleanly)
{
    FakeModem first, second;
    ::setenv("CIDBOX_DEVICE", ("modem:" + first.path() + "," + second.path()).c_str(), 1);
    cidbox::test::BoundDriver lib(libPath());
    ASSERT_TRUE(lib.ok()) << lib.error();
    lib.init();
    EXPECT_EQ(lib.getCount(), 2);
    ASSERT_TRUE(first.waitCallerIdOn(kPatience));
    ASSERT_TRUE(second.waitCallerIdOn(kPatience));
    second.send("RING\r\nNMBR = 00861012345678901234\r\n");
    char buf[24];
    std::memset(buf, 0x55, sizeof buf);
    int32_t n = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (n == 0 && std::chrono::steady_clock::now() < deadline) {
        n = lib.receiveCID(1, buf);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(n, CIDBOX_NUMBER_MAX);
    EXPECT_STREQ(buf, "008610123456789");
    for (std::size_t i = CIDBOX_BUFFER_SIZE; i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], 0x55);
    EXPECT_EQ(lib.receiveCID(0, buf), 0);
    // No BX_Free: unloading must stop the reader threads by itself.
    EXPECT_EQ(lib.close(), 0);
    ::unsetenv("CIDBOX_DEVICE");
}

} // namespace
} // namespace cidbox::modem
