// SPDX-License-Identifier: MIT
// dial as a process under a private Xvfb, loading the scripted stand-in
// driver: start-up order, the 20 ms poll, its window, closing, and what the
// loader does without the driver.
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/wait.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace cidbox::test;
using namespace std::chrono_literals;

// How long an awaited window, text, call or exit may take: each wait ends at
// its event, and a loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

const std::string kCaption = "4路主叫号码接收盒演示程序 - VC环境";

int64_t monotonicNs()
{
    // steady_clock is CLOCK_MONOTONIC, the clock of the call log.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The BX_GetCount calls after the set-up's: one per poll tick.
std::vector<Call> ticksOf(const std::vector<Call>& calls)
{
    std::vector<Call> ticks = onlyOf(calls, "BX_GetCount");
    if (!ticks.empty())
        ticks.erase(ticks.begin());
    return ticks;
}

class DialProcessTest : public XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        envStore.emplace(display());
    }
    Process startDial(const std::string& script)
    {
        env().writeScript(script);
        return env().start(binDir() / "dial");
    }
    ProgramEnv& env() { return *envStore; }
    WindowId waitForWindow(Process& dial)
    {
        const auto win = findWindow(display(), kCaption, kPatience);
        if (!win)
            ADD_FAILURE() << "no dial window; stderr: " << dial.stderrText();
        return win.value_or(0);
    }

    std::optional<ProgramEnv> envStore;
};

TEST_F(DialProcessTest, WindowIsShownBeforeTheBoxIsTouched)
{
    // BX_Init takes four seconds: a window shown and painted only after
    // set-up could not be seen painted before BX_SetType.
    Process dial = startDial("count 4\ndelay BX_Init 4000\n");
    const WindowId win = waitForWindow(dial);
    ASSERT_NE(win, 0u);
    const auto g = geometry(display(), win);
    ASSERT_TRUE(g);
    const auto shot = env().dir().file("start.png");
    // Painted: the light-grey face and the white number field. A window just
    // mapped may show its face a moment later, so look until it does.
    QColor face, field;
    std::size_t setTypesAtShot = 0;
    const bool painted = waitUntil(
        [&] {
            if (!screenshot(display(), shot))
                return false;
            setTypesAtShot = env().log().count("BX_SetType");
            const QImage image(QString::fromStdString(shot.string()));
            if (image.isNull())
                return false;
            const auto at = [&](double fx, double fy) {
                return image.pixelColor(g->x + static_cast<int>(fx * g->width),
                                        g->y + static_cast<int>(fy * g->height));
            };
            face = at(0.02, 0.05);
            field = at((85 + 80) / 289.0, (37 + 6) / 88.0);
            return face == QColor(192, 192, 192) && field == QColor(Qt::white);
        },
        kPatience);
    EXPECT_TRUE(painted) << "face " << face.name().toStdString() << ", number field "
                         << field.name().toStdString();
    EXPECT_EQ(setTypesAtShot, 0u) << "painted only after the box was set up\n"
                                  << env().log().text();

    EXPECT_TRUE(env().log().waitForCount("BX_GetCount", 3, kPatience)) << env().log().text();
}

TEST_F(DialProcessTest, SetsTheBoxUpThenPollsEveryLineEvery20ms)
{
    // 150 ticks take 3 s at 20 ms; the test waits for them, however long a
    // loaded machine makes that, and reads the period from their times.
    constexpr size_t kTicks = 150;
    constexpr int64_t kPeriodNs = 20'000'000;
    Process dial = startDial("count 4\n");
    const WindowId win = waitForWindow(dial);
    ASSERT_NE(win, 0u);
    const CallLog log = env().log();
    ASSERT_TRUE(
        log.waitFor([](const auto& calls) { return ticksOf(calls).size() >= kTicks; }, kPatience))
        << ticksOf(log.calls()).size() << " ticks";
    const std::vector<Call> calls = log.calls();

    // Set-up, then rounds of BX_GetCount and lines 0 to 3.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].function, "BX_Init");
    EXPECT_EQ(calls[1].function, "BX_SetType");
    EXPECT_EQ(calls[1].arg, 4);
    EXPECT_EQ(calls[2].function, "BX_GetCount");
    size_t i = 3;
    while (i + 5 <= calls.size()) {
        ASSERT_EQ(calls[i].function, "BX_GetCount") << calls[i].toString();
        for (int line = 0; line < 4; ++line) {
            ASSERT_EQ(calls[i + 1 + line].function, "BX_ReceiveCID")
                << calls[i + 1 + line].toString();
            ASSERT_EQ(calls[i + 1 + line].arg, line);
        }
        i += 5;
    }
    EXPECT_EQ(countOf(calls, "BX_Free"), 0u);

    // Load only delays ticks, so the timer is never faster than its period
    // (a coarse timer may fire 5 % early) ...
    const auto ticks = ticksOf(calls);
    ASSERT_GE(ticks.size(), kTicks);
    EXPECT_GE(ticks[kTicks - 1].ns - ticks[0].ns,
              static_cast<int64_t>(kTicks - 1) * kPeriodNs * 9 / 10)
        << "faster than every 20 ms";
    // ... and even a loaded machine runs some 10 ticks in a row on time: a
    // poll every 40 ms takes 380 ms at the least for them.
    int64_t fastestTen = INT64_MAX;
    for (size_t k = 0; k + 10 < kTicks; ++k)
        fastestTen = std::min(fastestTen, ticks[k + 10].ns - ticks[k].ns);
    EXPECT_LT(fastestTen, 10 * kPeriodNs * 7 / 4) << "slower than every 20 ms";
}

TEST_F(DialProcessTest, WindowClassCaptionAndPlace)
{
    Process dial = startDial("count 16\n");
    const WindowId win = waitForWindow(dial);
    ASSERT_NE(win, 0u);
    EXPECT_EQ(windowClass(display(), win), (WindowClass{"dial", "Dial"}));
    EXPECT_EQ(windowTitle(display(), win), kCaption);
    // Centred on the 1280 x 1024 screen (no window manager under Xvfb).
    const auto g = geometry(display(), win);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->x + g->width / 2.0, 640, 2);
    EXPECT_NEAR(g->y + g->height / 2.0, 512, 2);
    EXPECT_GT(g->width, g->height * 2) << "289 x 88 dialog units";

    const auto shot = env().dir().file("dial.png");
    EXPECT_TRUE(screenshot(display(), shot));
    std::printf("screenshot: %s\n", shot.c_str());
}

TEST_F(DialProcessTest, ClosingEndsWithCodeZeroAndNoFurtherCall)
{
    Process dial = startDial("count 4\n");
    const WindowId win = waitForWindow(dial);
    ASSERT_NE(win, 0u);
    const CallLog log = env().log();
    ASSERT_TRUE(
        log.waitFor([](const auto& calls) { return ticksOf(calls).size() >= 5; }, kPatience));

    ASSERT_TRUE(closeWindow(display(), win));
    ASSERT_TRUE(waitUntilGone(display(), win, kPatience));
    const int64_t gone = monotonicNs();
    const auto status = dial.waitExit(kPatience);
    ASSERT_TRUE(status) << "dial still runs after its window closed";
    EXPECT_TRUE(status->ok()) << status->describe() << "\n" << dial.stderrText();

    const std::vector<Call> calls = log.calls();
    EXPECT_EQ(countOf(calls, "BX_Free"), 0u) << "the box is not released";
    for (const Call& c : calls)
        EXPECT_LT(c.ns, gone) << "called after the window closed: " << c.toString();
    // The last tick ran to its end.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().function, "BX_ReceiveCID");
    EXPECT_EQ(calls.back().arg, 3);
}

// Without the driver, or with one lacking a function dial imports, the
// loader refuses to start the program; BX_Free is not imported.
struct LoaderCase {
    const char* name;
    const char* missing; // the function the driver lacks; "" for no driver at all
    bool starts;
};

void PrintTo(const LoaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DialLoaderTest : public DialProcessTest, public testing::WithParamInterface<LoaderCase> {};

TEST_P(DialLoaderTest, StartsOnlyWithTheFourFunctions)
{
    const LoaderCase& c = GetParam();
    std::filesystem::path program = binDir() / "dial";
    if (*c.missing) {
        env().useLibDir(withoutLibDir(c.missing));
    } else {
        // A copy of dial whose ../lib holds no driver, found by no other path.
        const auto bin = env().dir().makeDir("bin");
        program = bin / "dial";
        std::filesystem::copy_file(binDir() / "dial", program);
        env().useLibDir({});
    }
    env().writeScript("count 4\n");
    Process dial = env().start(program);

    if (c.starts) {
        EXPECT_NE(waitForWindow(dial), 0u);
        EXPECT_TRUE(env().log().waitForCount("BX_GetCount", 3, kPatience));
        return;
    }
    const auto status = dial.waitExit(kPatience);
    ASSERT_TRUE(status) << "dial started";
    EXPECT_FALSE(status->ok());
    EXPECT_NE(dial.stderrText().find(*c.missing ? c.missing : "libcidbox.so.1"), std::string::npos)
        << dial.stderrText();
    EXPECT_TRUE(env().log().calls().empty()) << env().log().text();
    EXPECT_TRUE(listWindows(display()).empty() || !findWindow(display(), kCaption, 0ms));
}

INSTANTIATE_TEST_SUITE_P(Dial, DialLoaderTest,
                         testing::Values(LoaderCase{"NoDriver", "", false},
                                         LoaderCase{"NoInit", "BX_Init", false},
                                         LoaderCase{"NoSetType", "BX_SetType", false},
                                         LoaderCase{"NoGetCount", "BX_GetCount", false},
                                         LoaderCase{"NoReceiveCID", "BX_ReceiveCID", false},
                                         LoaderCase{"NoFreeNeeded", "BX_Free", true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
