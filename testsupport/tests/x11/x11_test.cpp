// SPDX-License-Identifier: MIT
// Xvfb, the window helpers and (when available) the accessibility helpers,
// against a small real Qt window.
#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace cidbox::test;
using namespace std::chrono_literals;

// How long an awaited window, text, call or exit may take: each wait ends at
// its event, and a loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

namespace {

// The same string serves as the X11 window title and as the accessible name of the frame, so a
// change in the fixture program's title must be made here too.
const std::string kTitle = "夹具窗口";

// Adds nothing to XvfbTest. It gives the window tests a suite name of their own and the display()
// that they hand to every helper.
class FixtureWindowTest : public XvfbTest {};

} // namespace

TEST(XvfbServers, EachGetsItsOwnDisplay)
{
    CIDBOX_REQUIRE_XVFB();
    // Both servers are alive at once, so the displays compared below are in use together and not
    // one display used twice in turn.
    Xvfb a, b;
    EXPECT_NE(a.display(), b.display());
    // With a start position of 0, rfind can match only at index 0, so this is a "starts with"
    // check: ":5" gives 0, while "host:5" gives npos and fails.
    EXPECT_EQ(a.display().rfind(':', 0), 0u);
    EXPECT_TRUE(a.process().running());
}

TEST_F(FixtureWindowTest, FindLookAndCloseLikeAUser)
{
    ProgramEnv env(display());
    Process p = env.start(CIDBOX_TEST_FIXTURE_WINDOW);
    // The window appears some time after the program starts, so this waits for the title. The
    // result is dereferenced from here on, hence the ASSERT, which prints the program's stderr on
    // failure.
    auto win = findWindow(display(), kTitle, kPatience);
    ASSERT_TRUE(win) << p.stderrText();
    EXPECT_TRUE(isMapped(display(), *win));
    EXPECT_EQ(windowTitle(display(), *win), kTitle);

    auto cls = windowClass(display(), *win);
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->instance, "cidbox_fixture_window");
    EXPECT_FALSE(cls->className.empty());

    auto g = geometry(display(), *win);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 360u);
    EXPECT_EQ(g->height, 300u);

    // Nothing ends this wait early, so the timeout is short and not kPatience, which would be
    // spent in full.
    EXPECT_FALSE(findWindow(display(), "no such window", 100ms));

    TempDir shots("shot");
    EXPECT_TRUE(screenshot(display(), shots.file("screen.png")));
    // A file that exists but holds next to no image data would pass an existence check, so the
    // size is checked too.
    EXPECT_GT(std::filesystem::file_size(shots.file("screen.png")), 1000u);

    ASSERT_TRUE(closeWindow(display(), *win));
    auto st = p.waitExit(kPatience);
    ASSERT_TRUE(st) << "the window did not close";
    EXPECT_TRUE(st->ok()) << st->describe() << "\n" << p.stderrText();
    EXPECT_NE(p.stdoutText().find("closing"), std::string::npos);
    // The environment leaves Qt nothing to complain about (runtime folder
    // mode, session bus, locale).
    EXPECT_EQ(p.stderrText(), "");
    // The process has exited by now, so its window id is stale: the lookup must deny it and a
    // second close must report failure.
    EXPECT_FALSE(windowExists(display(), *win));
    EXPECT_FALSE(closeWindow(display(), *win));
}

TEST_F(FixtureWindowTest, AccessibilityTreeShowsAndPressesControls)
{
    CIDBOX_REQUIRE_ATSPI();
    AtSpiSession session;
    ProgramEnv env(display());
    // Started through the session, not with env.start(), because the same session then reads the
    // program's tree and presses its controls.
    Process p = session.start(env, CIDBOX_TEST_FIXTURE_WINDOW);
    const std::string app = "cidbox_fixture_window";

    auto tree = session.dump(app, kPatience);
    ASSERT_TRUE(tree) << p.stderrText();
    EXPECT_EQ(tree->role, "application");
    const AccessibleNode* frame = tree->findByName(kTitle, "frame");
    ASSERT_TRUE(frame) << session.dumpJson(app);
    EXPECT_TRUE(frame->findByName("线路数:4", "label"));
    EXPECT_TRUE(frame->findByName("就绪", "status bar"));
    const AccessibleNode* button = frame->findByName("设置类型", "push button");
    ASSERT_TRUE(button);
    EXPECT_NE(std::find(button->actions.begin(), button->actions.end(), "Press"),
              button->actions.end());
    const auto items = frame->findAllByRole("list item");
    // Must be an ASSERT: the lines below index up to items[2], which is past the end if fewer
    // items were found.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2]->name, "线2:来电号码:13800000002");
    EXPECT_TRUE(items[2]->hasState("selected"));
    EXPECT_FALSE(items[0]->hasState("selected"));

    auto pressed = session.press(app, "设置类型", "push button");
    EXPECT_TRUE(pressed.found);
    EXPECT_TRUE(pressed.replied);
    // The tree dumped above dates from before the press, so the new label is awaited in the trees
    // handed to the predicate.
    EXPECT_TRUE(session.waitForTree(
        app, [](const AccessibleNode& t) { return t.findByName("已按下", "label") != nullptr; },
        kPatience));

    // A menu item whose handler runs a modal dialog: no reply, no hang.
    auto menu = session.press(app, "关于(A)", "menu item");
    EXPECT_TRUE(menu.found);
    EXPECT_FALSE(menu.replied);
    // Waiting for the program's own message first shows that the handler was reached, even though
    // the press got no reply.
    EXPECT_TRUE(p.waitForStdout("dialog open", kPatience));
    auto dialog = findWindow(display(), "关于", kPatience);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(sendKeys(display(), *dialog, {"Escape"}));
    // The message shows that the handler got past the dialog, and the wait after it that the
    // window has left the display, before the main window is closed below.
    EXPECT_TRUE(p.waitForStdout("dialog closed", kPatience));
    EXPECT_TRUE(waitUntilGone(display(), *dialog, kPatience));

    EXPECT_FALSE(session.press(app, "no such control", {}, 300ms).found);

    // The steps on the tree address controls by application and name, but closing needs an X11
    // window id, so the main window is looked up only now.
    auto win = findWindow(display(), kTitle, kPatience);
    ASSERT_TRUE(win);
    closeWindow(display(), *win);
    auto st = p.waitExit(kPatience);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->ok()) << st->describe();
}

TEST_F(FixtureWindowTest, AccessibilityTreeHoldsScrolledOutListItems)
{
    CIDBOX_REQUIRE_ATSPI();
    AtSpiSession session;
    ProgramEnv env(display());
    // The argument sets how many list items the fixture shows, here far more than fit in its
    // window.
    Process p = session.start(env, CIDBOX_TEST_FIXTURE_WINDOW, {"400"});
    auto tree = session.dump("cidbox_fixture_window", kPatience);
    ASSERT_TRUE(tree) << p.stderrText();
    const auto items = tree->findAllByRole("list item");
    ASSERT_EQ(items.size(), 400u);
    EXPECT_EQ(items.front()->name, "线0:来电号码:13800000000");
    // Items count from 0, so the last of 400 has index 399: the phone number ends in 399, and the
    // line is 399 % 4 = 3, as the fixture has four lines.
    EXPECT_EQ(items.back()->name, "线3:来电号码:13800000399");
    EXPECT_TRUE(items.back()->hasState("selected"));
    EXPECT_FALSE(items.front()->hasState("showing")); // scrolled out, still there
}
