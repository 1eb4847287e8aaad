// SPDX-License-Identifier: MIT
// Home Assistant's discovery topics for a box whose names need cleaning,
// and the removal of lines the box no longer has.
#include "ha_discovery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cidbox::cli {
namespace {

TEST(HaDiscovery, TopicsIdsAndRemovedLines)
{
    mqtt::BoxAddress box;
    box.prefix = "chain/north";
    box.name = "shop 7";
    const auto configs = discoveryConfigs(box, 2, 4);
    ASSERT_EQ(configs.size(), 8u);
    EXPECT_EQ(configs[0].first, "homeassistant/sensor/chain_north_shop_7/line0_number/config");
    EXPECT_EQ(configs[1].first, "homeassistant/event/chain_north_shop_7/line0_call/config");
    const auto sensor = nlohmann::json::parse(configs[2].second);
    EXPECT_EQ(sensor["state_topic"], "chain/north/shop 7/line/1/call");
    EXPECT_EQ(sensor["availability_topic"], "chain/north/shop 7/state");
    EXPECT_EQ(sensor["unique_id"], "chain_north_shop_7_line1_number");
    EXPECT_EQ(sensor["device"]["identifiers"][0], "chain_north_shop_7");
    // Lines 2 and 3 are gone: an empty retained config removes their entities.
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(configs[i].second, "") << configs[i].first;
}

} // namespace
} // namespace cidbox::cli
