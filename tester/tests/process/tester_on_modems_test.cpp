// SPDX-License-Identifier: MIT
// The test tool `Test` as a user runs it with two voice modems: the real
// libcidbox.so.1, CIDBOX_DEVICE=modem:PTY0,PTY1, its own Xvfb; the message
// list is read from outside through the accessibility bus.
#include "cid_fixtures.h"
#include "fake_modem.h"

#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using cidbox::modem::testkit::FakeModem;
using cidbox::test::AccessibleNode;

bool hasItem(const AccessibleNode& tree, const std::string& text)
{
    return tree.findByName(text, "list item") != nullptr;
}

class TesterOnModems : public cidbox::test::XvfbTest {};

TEST_F(TesterOnModems, CallsOnTwoModemsAppearOnLinesZeroAndOne)
{
    CIDBOX_REQUIRE_ATSPI();
    FakeModem first, second;
    cidbox::test::ProgramEnv env(display());
    env.useLibDir(cidbox::test::realLibDir());
    env.set("CIDBOX_DEVICE", "modem:" + first.path() + "," + second.path());
    cidbox::test::AtSpiSession session;
    cidbox::test::Process test = session.start(env, cidbox::test::binDir() / "Test");
    ASSERT_TRUE(first.waitCallerIdOn(20s)) << test.stderrText();
    ASSERT_TRUE(second.waitCallerIdOn(20s)) << test.stderrText();

    second.send("RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 13912345678\r\nNAME = ZHANG\r\n");
    first.send("RING\r\n" +
               cidbox::modem::fixtures::hex(cidbox::modem::fixtures::mdmfCall("02188886666")) +
               "\r\n");
    const auto tree = session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return hasItem(t, "线0:来电号码:02188886666") && hasItem(t, "线1:来电号码:13912345678");
        },
        20s);
    ASSERT_TRUE(tree) << session.dumpJson("Test") << test.stderrText();

    // Unplugging the first modem: the tick reports a box error on line 0.
    first.unplug();
    EXPECT_TRUE(session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return !t.findAll([](const AccessibleNode& n) {
                         return n.role == "list item" && n.name.rfind("线0CID:系统错误", 0) == 0;
                     }).empty();
        },
        20s))
        << session.dumpJson("Test");
}

} // namespace
