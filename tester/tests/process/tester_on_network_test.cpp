// SPDX-License-Identifier: MIT
// The second machine: `Test` with CIDBOX_DEVICE=mqtt://... in a process
// environment of its own (its own runtime folder, its own Xvfb) shows the
// calls placed on the first machine's box, read through the accessibility bus.
#include "broker.h"
#include "site.h"

#include <cidbox_test/tester_under_xvfb.h>

#include <gtest/gtest.h>

namespace {

using namespace cidbox::mqtt::testkit;
using namespace std::chrono_literals;

class TesterOnTheNetwork : public cidbox::test::TesterUnderXvfb {};

TEST_F(TesterOnTheNetwork, ShowsTheCallsOfARemoteBoxAndItsLastWill)
{
    if (!Broker::available())
        GTEST_SKIP() << "mosquitto is not installed";
    Broker broker;
    Site shop;
    cidbox::test::Process pub = shop.start({"publish", "--broker", broker.url(), "--box", "shop"});
    ASSERT_TRUE(pub.waitForStderr("connected to ", 30s)) << pub.stderrText();

    startTest(broker.url() + "/cidbox/shop");
    ASSERT_TRUE(session().waitForTree(
        "Test",
        [](const cidbox::test::AccessibleNode& t) { return t.findByName("共4线") != nullptr; },
        30s))
        << whatTestShows();

    ASSERT_TRUE(shop.run({"sim", "call", "2", "13800138000"}).ok());
    ASSERT_TRUE(shop.run({"sim", "call", "0", "02188886666"}).ok());
    ASSERT_TRUE(waitForItems({"线2:来电号码:13800138000", "线0:来电号码:02188886666"}, 30s))
        << whatTestShows();

    // The publisher gone: its last will marks the box offline, Test reports a box error.
    pub.kill();
    EXPECT_TRUE(waitForBoxError(0, 30s)) << whatTestShows();
}

} // namespace
