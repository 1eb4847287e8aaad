// SPDX-License-Identifier: MIT
// The test tool `Test` as a user runs it with two voice modems: the real
// libcidbox.so.1, CIDBOX_DEVICE=modem:PTY0,PTY1, its own Xvfb; the message
// list is read from outside through the accessibility bus.
#include "cid_fixtures.h"
#include "fake_modem.h"

#include <cidbox_test/tester_under_xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// How long an awaited window, text, call or exit may take: each wait ends at
// its event, and a loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;
using cidbox::modem::testkit::FakeModem;

class TesterOnModems : public cidbox::test::TesterUnderXvfb {};

TEST_F(TesterOnModems, CallsOnTwoModemsAppearOnLinesZeroAndOne)
{
    FakeModem first, second;
    startTest("modem:" + first.path() + "," + second.path());
    ASSERT_TRUE(first.waitCallerIdOn(kPatience)) << test().stderrText();
    ASSERT_TRUE(second.waitCallerIdOn(kPatience)) << test().stderrText();

    second.send("RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 13912345678\r\nNAME = ZHANG\r\n");
    first.send("RING\r\n" +
               cidbox::modem::fixtures::hex(cidbox::modem::fixtures::mdmfCall("02188886666")) +
               "\r\n");
    ASSERT_TRUE(waitForItems({"线0:来电号码:02188886666", "线1:来电号码:13912345678"}, kPatience))
        << whatTestShows();

    // Unplugging the first modem: the tick reports a box error on line 0.
    first.unplug();
    EXPECT_TRUE(waitForBoxError(0, kPatience)) << whatTestShows();
}

} // namespace
