// SPDX-License-Identifier: MIT
// The test tool `Test` as a user runs it on a recording of two lines: the
// real libcidbox.so.1 with CIDBOX_DEVICE=audio:file:..., its own Xvfb; the
// message list is read from outside through the accessibility bus.
#include "call_recordings.h"

#include <cidbox_test/tester_under_xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using cidbox::audio::test::callOf;
namespace ts = cidbox::testsignal;

class TesterOnAudio : public cidbox::test::TesterUnderXvfb {};

TEST_F(TesterOnAudio, CallsInARecordingAppearOnTheirLines)
{
    // Long enough for Test to start on a loaded machine before the calls.
    ts::Scene scene{8000, 2, 40, {}};
    scene.parts = {{1, 6.0, callOf(ts::CallStandard::Bell202, "13912345678", "ZHANG")},
                   {0, 9.0, callOf(ts::CallStandard::V23, "02188886666")}};
    const std::string file = env().dir().file("two-lines.wav").string();
    cidbox::audio::test::writeScene(file, scene);
    startTest("audio:file:" + file);

    const auto tree = waitForItems({"线0:来电号码:02188886666", "线1:来电号码:13912345678"}, 40s);
    ASSERT_TRUE(tree) << whatTestShows();
    // Nothing else came: no box error, no second copy of a call.
    EXPECT_EQ(cidbox::test::lineItems(*tree).size(), 2u) << whatTestShows();
}

} // namespace
