// SPDX-License-Identifier: MIT
// Test's Song face as the process uses it: its own texts are drawn from the
// subset built into the program, so the installed face's file is not opened
// at start; a number with a character the subset lacks opens it then, and
// shows in it.
#include "song_subset_build.h"

#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/wait.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace cidbox::test;
using namespace std::chrono_literals;

bool maps(int pid, const std::string& file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(file) != std::string::npos;
}

class SongFaceProcessTest : public XvfbTest {};

TEST_F(SongFaceProcessTest, InstalledFaceOpensOnlyForACharacterTheSubsetLacks)
{
    if (!TESTER_SONG_SUBSET)
        GTEST_SKIP() << "built without the Song face's subset";
    CIDBOX_REQUIRE_ATSPI();
    const std::string installed = tester::song_subset_build::kRegularSourceFile;
    ProgramEnv env(display());
    env.setLocale("zh_CN.UTF-8");
    // 骨直 (GB2312), in none of Test's texts, in the fourth round.
    env.writeScript("count 4\nnumber 2 \\xB9\\xC7\\xD6\\xB1110 at 4\n");
    AtSpiSession session;
    Process test = session.start(env, binDir() / "Test");
    const CallLog log = env.log();

    // The window is up and drawn, its clock has ticked, a round is over.
    ASSERT_TRUE(log.waitForCount("BX_GetCount", 2, 60s)) << log.text();
    EXPECT_FALSE(maps(test.pid(), installed)) << installed << " opened for Test's own texts";

    const auto tree = session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return t.findByName("线2:来电号码:骨直110", "list item") != nullptr;
        },
        60s);
    ASSERT_TRUE(tree) << session.dumpJson("Test") << test.stderrText();
    EXPECT_TRUE(waitUntil([&] { return maps(test.pid(), installed); }, 30s))
        << installed << " not opened for the number's characters";
}

} // namespace
