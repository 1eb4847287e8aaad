// SPDX-License-Identifier: MIT
// Test as a process under Xvfb, with the scripted driver in place of the
// real one: its start-up calls, the single-instance lock between two
// copies, the clock under three locales, the about box, and the loader
// refusing a driver without the entries Test binds.
#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/wait.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QTime>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace cidbox::test;
using namespace std::chrono_literals;

// How long an awaited window, text, call or exit may take: each wait ends at
// its event, and a loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

namespace {

const std::string kMainTitle = "LX1/2/4 路主叫号码接收盒测试 V1.01";
const std::string kErrorTitle = "错误消息";
const std::string kAboutTitle = "关于测试程序";

std::filesystem::path testProgram()
{
    return binDir() / "Test";
}

std::vector<Call> callsOf(const std::vector<Call>& calls, int pid)
{
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [pid](const Call& c) { return c.pid == pid; });
    return out;
}

std::string describe(const std::vector<Call>& calls)
{
    std::string out;
    for (const Call& c : calls)
        out += c.toString() + "\n";
    return out;
}

// Clicks at a point of a window, as a user does.
void clickAt(const std::string& display, WindowId win, int x, int y)
{
    const auto g = geometry(display, win);
    ASSERT_TRUE(g);
    Environment env = Environment::current();
    env.set("DISPLAY", display);
    Process xdotool({"xdotool", "mousemove", "--sync", std::to_string(g->x + x),
                     std::to_string(g->y + y), "click", "1"},
                    env);
    const auto st = xdotool.waitExit(kPatience);
    ASSERT_TRUE(st && st->ok()) << xdotool.stderrText();
}

class TestProgramTest : public XvfbTest {
protected:
    ProgramEnv env_{""};

    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        env_.setDisplay(display());
        env_.writeScript("count 4\n");
    }

    // Starts a copy and waits until it has made its start-up read.
    Process startFirstCopy()
    {
        Process p = env_.start(testProgram());
        EXPECT_TRUE(env_.log().waitFor(
            [&](const std::vector<Call>& calls) {
                return !onlyOf(callsOf(calls, p.pid()), "BX_GetCount").empty();
            },
            kPatience))
            << p.stderrText();
        return p;
    }

    std::size_t getCounts(int pid) const
    {
        return countOf(callsOf(env_.log().calls(), pid), "BX_GetCount");
    }
};

TEST_F(TestProgramTest, FirstCopySetsUpTheBoxThenPolls)
{
    Process p = env_.start(testProgram());
    ASSERT_TRUE(findWindow(display(), kMainTitle, kPatience)) << p.stderrText();
    ASSERT_TRUE(env_.log().waitForCount("BX_GetCount", 3, kPatience)) << env_.log().text();

    const std::vector<Call> calls = env_.log().calls();
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(calls[0].function, "BX_Init");
    EXPECT_EQ(calls[1].function, "BX_SetType");
    EXPECT_EQ(calls[1].arg, 4);
    EXPECT_EQ(calls[2].function, "BX_GetCount");
    // Then each tick: the count again and lines 0 to 3.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[3 + i].function, i == 0 ? "BX_GetCount" : "BX_ReceiveCID")
            << describe(calls);
        if (i > 0) {
            EXPECT_EQ(calls[3 + i].arg, static_cast<int32_t>(i - 1));
        }
    }
    // About once a second (generous: a loaded machine may be slow).
    const auto ticks = env_.log().only("BX_GetCount");
    const double gapMs = static_cast<double>(ticks[2].ns - ticks[1].ns) / 1e6;
    EXPECT_GT(gapMs, 700) << describe(calls);
    EXPECT_LT(gapMs, 5000) << describe(calls);
    EXPECT_EQ(env_.log().count("BX_Init"), 1u);
    EXPECT_EQ(env_.log().count("BX_SetType"), 1u);

    auto win = findWindow(display(), kMainTitle, kPatience);
    ASSERT_TRUE(win);
    // Its class and icon, as the taskbar sees them; its size, centred on
    // the 1280 x 1024 screen: the client area and the menu bar above it.
    EXPECT_EQ(windowClass(display(), *win), (WindowClass{"Test", "Test"}));
    const auto g = geometry(display(), *win);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 358u);
    EXPECT_GT(g->height, 465u + 10);
    EXPECT_LT(g->height, 465u + 50);
    EXPECT_NEAR(g->x, (1280 - 358) / 2.0, 1);
    EXPECT_NEAR(g->y, (1024 - static_cast<int>(g->height)) / 2.0, 1);
    Environment xenv = Environment::current();
    xenv.set("DISPLAY", display());
    Process xprop({"xprop", "-id", std::to_string(*win), "_NET_WM_ICON"}, xenv);
    ASSERT_TRUE(xprop.waitExit(kPatience));
    EXPECT_NE(xprop.stdoutText().find("Icon (32 x 32)"), std::string::npos);
    EXPECT_NE(xprop.stdoutText().find("Icon (16 x 16)"), std::string::npos);

    // The close box ends it, with no library call on the way out.
    ASSERT_TRUE(closeWindow(display(), *win));
    const auto st = p.waitExit(kPatience);
    ASSERT_TRUE(st) << "still running after the close box";
    EXPECT_TRUE(st->ok()) << st->describe() << p.stderrText();
    EXPECT_EQ(env_.log().count("BX_Free"), 0u);
}

// Dismissed with its close box or with its "关 闭  " button.
class SecondCopyTest : public TestProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondCopyTest, RefusedAndEndsByItselfWhileTheFirstPolls)
{
    const bool byButton = GetParam();
    Process first = startFirstCopy();
    Process second = env_.start(testProgram());

    const auto box = findWindow(display(), kErrorTitle, kPatience);
    ASSERT_TRUE(box) << second.stderrText();
    EXPECT_TRUE(callsOf(env_.log().calls(), second.pid()).empty())
        << "no box call before the error box is dismissed";
    EXPECT_TRUE(second.running());

    if (byButton)
        clickAt(display(), *box, 139 + 39, 114 + 14); // the middle of ButtonClose
    else
        ASSERT_TRUE(closeWindow(display(), *box));

    const auto st = second.waitExit(kPatience);
    ASSERT_TRUE(st) << "the second copy did not end by itself";
    EXPECT_TRUE(st->ok()) << st->describe() << second.stderrText();

    const std::vector<Call> mine = callsOf(env_.log().calls(), second.pid());
    EXPECT_EQ(functionsOf(mine), (std::vector<std::string>{"BX_Init", "BX_SetType", "BX_GetCount"}))
        << describe(mine);
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[1].arg, 4);

    // The first copy goes on polling.
    const std::size_t before = getCounts(first.pid());
    EXPECT_TRUE(waitUntil([&] { return getCounts(first.pid()) >= before + 2; }, kPatience));
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(findWindow(display(), kMainTitle, kPatience));
}

INSTANTIATE_TEST_SUITE_P(Test, SecondCopyTest, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "ByButton" : "ByCloseBox"; });

TEST_F(TestProgramTest, ErrorBoxReadsTheMessageAndOffersOnlyClose)
{
    CIDBOX_REQUIRE_ATSPI();
    Process first = startFirstCopy(); // outside the session: one "Test" on its bus
    AtSpiSession session;
    Process second = session.start(env_, testProgram());
    ASSERT_TRUE(findWindow(display(), kErrorTitle, kPatience)) << second.stderrText();

    const auto tree = session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return t.findByName("已经有一个同样的程序在运行！", "label");
        },
        kPatience);
    ASSERT_TRUE(tree) << session.dumpJson("Test");
    const AccessibleNode* dialog = tree->findByName(kErrorTitle);
    ASSERT_TRUE(dialog) << session.dumpJson("Test");
    EXPECT_TRUE(dialog->findByName("已经有一个同样的程序在运行！", "label"));
    const auto buttons = dialog->findAll(
        [](const AccessibleNode& n) { return n.role == "push button" && n.hasState("showing"); });
    ASSERT_EQ(buttons.size(), 1u) << session.dumpJson("Test");
    EXPECT_EQ(buttons[0]->name, "关 闭  ");

    EXPECT_TRUE(session.press("Test", "关 闭  ", "push button").found);
    const auto st = second.waitExit(kPatience);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->ok()) << st->describe();
    EXPECT_EQ(functionsOf(callsOf(env_.log().calls(), second.pid())),
              (std::vector<std::string>{"BX_Init", "BX_SetType", "BX_GetCount"}));
}

TEST_F(TestProgramTest, LockFreeAgainAfterKillMinus9)
{
    Process first = startFirstCopy();
    first.kill();
    const auto st = first.waitExit(kPatience);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->signal, SIGKILL);

    Process next = env_.start(testProgram());
    ASSERT_TRUE(findWindow(display(), kMainTitle, kPatience)) << next.stderrText();
    // It polls, as a first copy does, and shows no error box.
    EXPECT_TRUE(waitUntil([&] { return getCounts(next.pid()) >= 2; }, kPatience))
        << env_.log().text();
    EXPECT_FALSE(findWindow(display(), kErrorTitle, 500ms));
    EXPECT_EQ(countOf(callsOf(env_.log().calls(), next.pid()), "BX_Init"), 1u);
}

struct ClockCase {
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.locale; }
    const char* locale;
    const char* pattern;  // of the time text
    const char* qtFormat; // to read it back
};

class ClockTest : public TestProgramTest, public ::testing::WithParamInterface<ClockCase> {};

// The status bar read through the accessibility bus, as a screen reader
// reads it.
TEST_P(ClockTest, StatusBarShowsTheLocalTimeInTheLocalesFormat)
{
    CIDBOX_REQUIRE_ATSPI();
    const ClockCase& c = GetParam();
    env_.setLocale(c.locale);
    AtSpiSession session;
    Process p = session.start(env_, testProgram());

    const AccessibleNode* clock = nullptr;
    const auto tree = session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return t.find([](const AccessibleNode& n) {
                return n.name.find("时间：") != std::string::npos && n.name.size() > 16;
            });
        },
        kPatience);
    ASSERT_TRUE(tree) << session.dumpJson("Test") << p.stderrText();
    clock = tree->find(
        [](const AccessibleNode& n) { return n.name.find("时间：") != std::string::npos; });
    ASSERT_TRUE(clock);
    const QString text = QString::fromStdString(clock->name);
    ASSERT_TRUE(text.startsWith(QStringLiteral("     时间："))) << clock->name;
    const QString time = text.mid(8);
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(time).hasMatch())
        << c.locale << ": [" << time.toStdString() << "]";
    const QTime shown = QTime::fromString(time, QString::fromLatin1(c.qtFormat));
    ASSERT_TRUE(shown.isValid()) << time.toStdString();
    EXPECT_LE(std::abs(shown.secsTo(QTime::currentTime())), 5) << time.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Test, ClockTest,
    ::testing::Values(ClockCase{"zh_CN.UTF-8", "^\\d\\d:\\d\\d:\\d\\d$", "HH:mm:ss"},
                      ClockCase{"de_DE.UTF-8", "^\\d\\d:\\d\\d:\\d\\d$", "HH:mm:ss"},
                      ClockCase{"en_US.UTF-8", "^\\d{1,2}:\\d\\d:\\d\\d [AP]M$", "h:mm:ss AP"}),
    [](const auto& param) { return std::string(param.param.locale).substr(0, 5); });

TEST_F(TestProgramTest, PollingGoesOnWhileTheAboutBoxIsOpen)
{
    CIDBOX_REQUIRE_ATSPI();
    AtSpiSession session;
    Process p = session.start(env_, testProgram());
    ASSERT_TRUE(env_.log().waitForCount("BX_GetCount", 1, kPatience)) << p.stderrText();
    ASSERT_TRUE(session.waitForTree(
        "Test", [](const AccessibleNode& t) { return t.findByName("关于测试程序(A)"); }, kPatience))
        << session.dumpJson("Test");

    const auto pressed = session.press("Test", "关于测试程序(A)", "menu item");
    ASSERT_TRUE(pressed.found);
    const auto about = findWindow(display(), kAboutTitle, kPatience);
    ASSERT_TRUE(about);
    const std::size_t before = env_.log().count("BX_GetCount");
    EXPECT_TRUE(env_.log().waitForCount("BX_GetCount", before + 2, kPatience))
        << "the poll stopped while the about box was open";

    const auto tree = session.dump("Test");
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->findByName("测试程序", "label")) << session.dumpJson("Test");
    EXPECT_TRUE(tree->findByName("Version 1.0", "label"));

    // "退出" closes only the about box (the main window has a "退出" too,
    // so the mouse goes to the box's own button).
    clickAt(display(), *about, 188 + 42, 142 + 13);
    EXPECT_TRUE(waitUntilGone(display(), *about, kPatience));
    EXPECT_TRUE(p.running());
    EXPECT_TRUE(findWindow(display(), kMainTitle, kPatience));
    const std::size_t after = env_.log().count("BX_GetCount");
    EXPECT_TRUE(env_.log().waitForCount("BX_GetCount", after + 1, kPatience));
}

// The loader binds Test's four entries when it loads the program: a driver
// without one of them, or no driver at all, and it does not start.
struct LoaderCase {
    friend void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.missing; }
    const char* missing;
    bool starts;
};

class LoaderTest : public TestProgramTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderTest, DriverMustHaveTheFourEntries)
{
    const LoaderCase& c = GetParam();
    env_.useLibDir(withoutLibDir(c.missing));
    Process p = env_.start(testProgram());
    if (c.starts) {
        EXPECT_TRUE(findWindow(display(), kMainTitle, kPatience)) << p.stderrText();
        EXPECT_TRUE(env_.log().waitForCount("BX_GetCount", 1, kPatience));
        return;
    }
    const auto st = p.waitExit(kPatience);
    ASSERT_TRUE(st) << "started without " << c.missing;
    EXPECT_NE(st->code, 0);
    EXPECT_NE(p.stderrText().find(c.missing), std::string::npos) << p.stderrText();
    EXPECT_TRUE(env_.log().calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Test, LoaderTest,
                         ::testing::Values(LoaderCase{"BX_Init", false},
                                           LoaderCase{"BX_SetType", false},
                                           LoaderCase{"BX_GetCount", false},
                                           LoaderCase{"BX_ReceiveCID", false},
                                           LoaderCase{"BX_Free", true}),
                         [](const auto& param) { return std::string(param.param.missing); });

TEST_F(TestProgramTest, NoDriverNoStart)
{
    // A copy of the program whose RUNPATH ($ORIGIN/../lib) holds no driver.
    const std::filesystem::path bin = env_.dir().makeDir("bin");
    std::filesystem::copy_file(testProgram(), bin / "Test");
    std::filesystem::permissions(bin / "Test", std::filesystem::perms::owner_all);
    env_.useLibDir(env_.dir().makeDir("empty"));
    Process p = env_.start(bin / "Test");
    const auto st = p.waitExit(kPatience);
    ASSERT_TRUE(st);
    EXPECT_NE(st->code, 0);
    EXPECT_NE(p.stderrText().find("libcidbox.so.1"), std::string::npos) << p.stderrText();
}

} // namespace
