// SPDX-License-Identifier: MIT
// The second machine: `Test` with CIDBOX_DEVICE=mqtt://... in a process
// environment of its own (its own runtime folder, its own Xvfb) shows the
// calls placed on the first machine's box, read through the accessibility bus.
#include "broker.h"
#include "site.h"

#include <cidbox_test/atspi.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

namespace cidbox::mqtt::testing {
namespace {

using namespace std::chrono_literals;
using cidbox::test::AccessibleNode;

class TesterOnTheNetwork : public cidbox::test::XvfbTest {};

TEST_F(TesterOnTheNetwork, ShowsTheCallsOfARemoteBoxAndItsLastWill)
{
    CIDBOX_REQUIRE_ATSPI();
    if (!Broker::available())
        GTEST_SKIP() << "mosquitto is not installed";
    Broker broker;
    Site shop;
    cidbox::test::Process pub = shop.start({"publish", "--broker", broker.url(), "--box", "shop"});
    ASSERT_TRUE(pub.waitForStderr("connected to ", 30s)) << pub.stderrText();

    cidbox::test::ProgramEnv office(display());
    office.useLibDir(cidbox::test::realLibDir());
    office.set("CIDBOX_DEVICE", broker.url() + "/cidbox/shop");
    cidbox::test::AtSpiSession session;
    cidbox::test::Process test = session.start(office, cidbox::test::binDir() / "Test");
    ASSERT_TRUE(session.waitForTree(
        "Test", [](const AccessibleNode& t) { return t.findByName("共4线") != nullptr; }, 30s))
        << session.dumpJson("Test") << test.stderrText();

    ASSERT_TRUE(shop.run({"sim", "call", "2", "13800138000"}).ok());
    ASSERT_TRUE(shop.run({"sim", "call", "0", "02188886666"}).ok());
    const auto tree = session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return t.findByName("线2:来电号码:13800138000", "list item") != nullptr &&
                   t.findByName("线0:来电号码:02188886666", "list item") != nullptr;
        },
        30s);
    ASSERT_TRUE(tree) << session.dumpJson("Test") << test.stderrText();

    // The publisher gone: its last will marks the box offline, Test reports a box error.
    pub.kill();
    EXPECT_TRUE(session.waitForTree(
        "Test",
        [](const AccessibleNode& t) {
            return !t.findAll([](const AccessibleNode& n) {
                         return n.role == "list item" && n.name.rfind("线0CID:系统错误", 0) == 0;
                     }).empty();
        },
        30s))
        << session.dumpJson("Test");
}

} // namespace
} // namespace cidbox::mqtt::testing
