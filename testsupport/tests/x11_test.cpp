// Xvfb, the window helpers and (when available) the accessibility helpers,
// against a small real Qt window.
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

using namespace cidbox::test;
using namespace std::chrono_literals;

namespace {

// Used both to find the window and to check the title read back from it, so it must match the
// fixture program's title exactly.
const std::string kTitle = "夹具窗口";

class FixtureWindowTest : public XvfbTest {};

}  // namespace

TEST(XvfbServers, EachGetsItsOwnDisplay)
{
    CIDBOX_REQUIRE_XVFB();
    Xvfb a, b;
    EXPECT_NE(a.display(), b.display());
    // Searching backwards from position 0 can match only at the very start, so any text before the
    // colon gives npos and fails.
    EXPECT_EQ(a.display().rfind(':', 0), 0u);
    EXPECT_TRUE(a.process().running());
}

TEST_F(FixtureWindowTest, FindLookAndCloseLikeAUser)
{
    ProgramEnv env(display());
    Process p = env.start(CIDBOX_TEST_FIXTURE_WINDOW);
    // Polling by title covers the program's startup time. An empty result stops the test before
    // the id is dereferenced.
    auto win = findWindow(display(), kTitle, 15s);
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

    // A miss uses up its whole timeout, so it is kept to a fraction of a second.
    EXPECT_FALSE(findWindow(display(), "no such window", 100ms));

    TempDir shots("shot");
    EXPECT_TRUE(screenshot(display(), shots.file("screen.png")));
    EXPECT_GT(std::filesystem::file_size(shots.file("screen.png")), 1000u);

    ASSERT_TRUE(closeWindow(display(), *win));
    // Closing only starts the shutdown. The exit status and the complete output can be checked
    // once the process has ended.
    auto st = p.waitExit(10s);
    ASSERT_TRUE(st) << "the window did not close";
    EXPECT_TRUE(st->ok()) << st->describe() << "\n" << p.stderrText();
    EXPECT_NE(p.stdoutText().find("closing"), std::string::npos);
    EXPECT_FALSE(windowExists(display(), *win));
    // The id now names a window that is gone, and closing it again must return false.
    EXPECT_FALSE(closeWindow(display(), *win));
}
