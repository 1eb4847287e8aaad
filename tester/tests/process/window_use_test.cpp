// SPDX-License-Identifier: MIT
// Test's main window used as a user does, under Xvfb with the scripted
// driver: the keyboard in the device-type group, and the status-bar clock
// seen on the screen, whole, under three locales.
#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/temp_dir.h>
#include <cidbox_test/wait.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace cidbox::test;
using namespace std::chrono_literals;

namespace {

const std::string kMainTitle = "LX1/2/4 路主叫号码接收盒测试 V1.01";
constexpr int kStatusBarHeight = 27;
constexpr int kPanel1Left = 200;
// How long an awaited window, text or call may take: each wait ends at its
// event, and a loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

void xdotool(const std::string& display, std::vector<std::string> args)
{
    Environment env = Environment::current();
    env.set("DISPLAY", display);
    args.insert(args.begin(), "xdotool");
    Process p(args, env);
    const auto st = p.waitExit(kPatience);
    ASSERT_TRUE(st && st->ok()) << p.stderrText();
}

class WindowUseTest : public XvfbTest {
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
};

// --- The keyboard in the device-type group -----------------------------------

struct KeysCase {
    friend void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<std::string> arrows; // pressed once the group has the focus
    int type;                        // what 设置类型 then passes to BX_SetType
};

class RadioGroupKeys : public WindowUseTest, public ::testing::WithParamInterface<KeysCase> {};

// Tab enters the group at its checked item (LX4/KA4/LX16/KA16, type 4); the
// arrows move the check; Tab and Space then press 设置类型.
TEST_P(RadioGroupKeys, ArrowsMoveTheCheckThatTheButtonApplies)
{
    const KeysCase& c = GetParam();
    Process p = env_.start(binDir() / "Test");
    const auto win = findWindow(display(), kMainTitle, kPatience);
    ASSERT_TRUE(win) << p.stderrText();
    ASSERT_TRUE(env_.log().waitForCount("BX_GetCount", 1, kPatience)) << p.stderrText();
    const auto g = geometry(display(), *win);
    ASSERT_TRUE(g);

    // A click into the message list puts the focus there; the tab order is
    // the list, 退出, the group, 设置类型.
    xdotool(display(), {"mousemove", "--sync", std::to_string(g->x + 150),
                        std::to_string(g->y + 150), "click", "1"});
    std::vector<std::string> keys{"Tab", "Tab"};
    keys.insert(keys.end(), c.arrows.begin(), c.arrows.end());
    keys.insert(keys.end(), {"Tab", "space"});
    ASSERT_TRUE(sendKeys(display(), *win, keys));

    ASSERT_TRUE(env_.log().waitForCount("BX_SetType", 2, kPatience)) << env_.log().text();
    const auto setTypes = env_.log().only("BX_SetType");
    EXPECT_EQ(setTypes.front().arg, 4);
    EXPECT_EQ(setTypes.back().arg, c.type) << env_.log().text();
    EXPECT_TRUE(p.running());
}

INSTANTIATE_TEST_SUITE_P(
    Test, RadioGroupKeys,
    ::testing::Values(
        KeysCase{"NoArrowKeepsTheCheckedItem", {}, 4}, KeysCase{"UpOnce", {"Up"}, 3},
        KeysCase{"UpToTheFirst", {"Up", "Up", "Up"}, 1},
        KeysCase{"UpAndDownAgain", {"Up", "Up", "Down"}, 3},
        KeysCase{"LeftMovesLikeUp", {"Left"}, 3},
        KeysCase{"RightMovesLikeDown", {"Up", "Up", "Right"}, 3},
        KeysCase{"DownFromTheLastGoesRoundToTheFirst", {"Down"}, 1},
        // Out to 设置类型 and back: the group is entered at
        // the item checked now, not at its first or last.
        KeysCase{"ShiftTabComesBackToTheCheckedItem", {"Up", "Tab", "shift+Tab", "Up"}, 2}),
    [](const auto& param) { return std::string(param.param.name); });

// --- The clock on the screen ------------------------------------------------

const char* const kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct ClockCase {
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* locale;
    const char* frozenAt; // the wall clock, UTC
    const char* shown;    // the time text it gives
};

// The columns of panel 1, right of its left bevel, that hold glyph pixels.
struct TextExtent {
    int left = -1, right = -1; // in window coordinates; -1: no text
};

std::optional<QImage> windowShot(const std::string& display, WindowId win,
                                 const std::filesystem::path& png)
{
    const auto g = geometry(display, win);
    if (!g || !screenshot(display, png))
        return std::nullopt;
    const QImage screen(QString::fromStdString(png.string()));
    if (screen.isNull())
        return std::nullopt;
    return screen.copy(g->x, g->y, static_cast<int>(g->width), static_cast<int>(g->height));
}

// Between the panel's bevels (one pixel each, the top margin of two above).
TextExtent panel1Text(const QImage& window)
{
    TextExtent e;
    const int top = window.height() - kStatusBarHeight + 2 + 1;
    const int bottom = window.height() - 2;
    for (int x = kPanel1Left + 1; x <= window.width() - 2; ++x)
        for (int y = top; y <= bottom; ++y)
            if (qGray(window.pixel(x, y)) < 128) {
                if (e.left < 0)
                    e.left = x;
                e.right = x;
                break;
            }
    return e;
}

// Whether column x of panel 1 shows the panel's light background from its top
// bevel to its bottom one: a column the window has not painted yet (just
// mapped, or just grown) shows the root window's dark pixels instead.
bool panel1PaintedAt(const QImage& window, int x)
{
    const int top = window.height() - kStatusBarHeight + 2 + 1;
    const int bottom = window.height() - 2;
    for (int y = top; y <= bottom; ++y)
        if (qGray(window.pixel(x, y)) < 128)
            return false;
    return true;
}

class ClockOnScreen : public WindowUseTest, public ::testing::WithParamInterface<ClockCase> {};

// At the design width the clock's glyphs end inside panel 1, with a clear
// column before its right bevel, where they end in a window wide enough for
// any text: nothing of the text is cut.
TEST_P(ClockOnScreen, TextShowsWholeAtTheDesignSize)
{
    CIDBOX_REQUIRE_ATSPI();
    if (!std::filesystem::exists(kFakeTime))
        GTEST_SKIP() << "libfaketime is not installed (scripts/setup-debian.sh)";
    const ClockCase& c = GetParam();
    env_.setLocale(c.locale);
    env_.set("TZ", "UTC");
    env_.set("LD_PRELOAD", kFakeTime);
    env_.set("FAKETIME", c.frozenAt);
    env_.set("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // Files keep their real times. With the frozen clock as every file's
    // time, fontconfig takes each font cache for stale, scans every font
    // folder and, as root, writes the system caches anew with that time:
    // then every other program on the machine finds them stale too and
    // scans again, one after the other under fontconfig's cache lock.
    env_.set("NO_FAKE_STAT", "1");
    // A sanitizer build lets the frozen clock load before its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env_.set("ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                 "verify_asan_link_order=0");
    AtSpiSession session;
    Process p = session.start(env_, binDir() / "Test");
    const auto win = findWindow(display(), kMainTitle, kPatience);
    ASSERT_TRUE(win) << p.stderrText();
    const std::string expected = std::string("     时间：") + c.shown;
    ASSERT_TRUE(session.waitForTree(
        "Test", [&](const AccessibleNode& t) { return t.findByName(expected) != nullptr; },
        kPatience))
        << session.dumpJson("Test") << p.stderrText();

    TempDir dir("clock");
    const auto g = geometry(display(), *win);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->width, 358u);
    std::optional<QImage> design;
    TextExtent atDesign;
    // The text starts with spaces: the panel's first column is light once
    // the window is painted.
    ASSERT_TRUE(waitUntil(
        [&] {
            design = windowShot(display(), *win, dir.path() / "design.png");
            if (!design || !panel1PaintedAt(*design, kPanel1Left + 1))
                return false;
            atDesign = panel1Text(*design);
            return atDesign.right > 0;
        },
        kPatience));
    EXPECT_LE(atDesign.right, static_cast<int>(g->width) - 3)
        << "the text reaches the right bevel of panel 1";

    xdotool(display(),
            {"windowsize", "--sync", std::to_string(*win), "640", std::to_string(g->height)});
    TextExtent atWide;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Under load the grown part may be shot before Test paints it;
            // no clock text reaches the last column before the right bevel.
            const auto wide = windowShot(display(), *win, dir.path() / "wide.png");
            if (!wide || wide->width() != 640 || !panel1PaintedAt(*wide, wide->width() - 3))
                return false;
            atWide = panel1Text(*wide);
            return atWide.right > 0;
        },
        kPatience));
    EXPECT_EQ(atDesign.left, atWide.left);
    EXPECT_EQ(atDesign.right, atWide.right) << c.locale << ": the text is cut at the design width";
}

INSTANTIATE_TEST_SUITE_P(
    Test, ClockOnScreen,
    ::testing::Values(ClockCase{"zh_CN", "zh_CN.UTF-8", "2026-12-31 23:58:58", "23:58:58"},
                      ClockCase{"de_DE", "de_DE.UTF-8", "2026-12-31 20:08:48", "20:08:48"},
                      ClockCase{"en_US_PM", "en_US.UTF-8", "2026-12-31 12:59:59", "12:59:59 PM"},
                      ClockCase{"en_US_AM", "en_US.UTF-8", "2026-12-31 10:08:48", "10:08:48 AM"},
                      // The widest text of the face: "AM" is wider than "PM".
                      ClockCase{"en_US_Midnight", "en_US.UTF-8", "2026-12-31 00:00:00",
                                "12:00:00 AM"},
                      ClockCase{"C", "C", "2026-12-31 23:59:59", "23:59:59"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
