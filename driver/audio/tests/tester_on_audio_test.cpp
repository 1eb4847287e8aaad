// SPDX-License-Identifier: MIT
// The test tool `Test` as a user runs it on a recording of two lines: the
// real libcidbox.so.1 with CIDBOX_DEVICE=audio:file:..., its own Xvfb; the
// message list is read from outside through the accessibility bus.
#include "call_recordings.h"

#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using cidbox::audio::test::callOf;
using cidbox::test::AccessibleNode;
namespace ts = cidbox::testsignal;

bool hasItem(const AccessibleNode& tree, const std::string& text)
{
    return tree.findByName(text, "list item") != nullptr;
}

class TesterOnAudio : public cidbox::test::XvfbTest {};

TEST_F(TesterOnAudio, CallsInARecordingAppearOnTheirLines)
{
    CIDBOX_REQUIRE_ATSPI();
    cidbox::test::ProgramEnv env(display());
    // Long enough for Test to start on a loaded machine before the calls.
    ts::Scene scene{8000, 2, 40, {}};
    scene.parts = {{1, 6.0, callOf(ts::CallStandard::Bell202, "13912345678", "ZHANG")},
                   {0, 9.0, callOf(ts::CallStandard::V23, "02188886666")}};
    const std::string file = env.dir().file("two-lines.wav").string();
    cidbox::audio::test::writeScene(file, scene);
    env.useLibDir(cidbox::test::realLibDir());
    env.set("CIDBOX_DEVICE", "audio:file:" + file);
    cidbox::test::AtSpiSession session;
    cidbox::test::Process test = session.start(env, cidbox::test::binDir() / "Test");

    const auto tree = session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return hasItem(t, "线0:来电号码:02188886666") && hasItem(t, "线1:来电号码:13912345678");
        },
        40s);
    ASSERT_TRUE(tree) << session.dumpJson("Test") << test.stderrText();
    // Nothing else came: no box error, no second copy of a call.
    const auto items = tree->findAll([](const AccessibleNode& n) {
        return n.role == "list item" && n.name.rfind("线", 0) == 0;
    });
    EXPECT_EQ(items.size(), 2u) << session.dumpJson("Test");
}

} // namespace
