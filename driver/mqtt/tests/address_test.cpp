// SPDX-License-Identifier: MIT
// Broker addresses, box URLs and topic parts, as users type them.
#include "mqtt/mqtt_address.h"

#include <gtest/gtest.h>

namespace cidbox::mqtt {
namespace {

struct UrlCase {
    const char* url;
    bool ok;
    const char* expected; // the normalised url, or a piece of the reason
};

TEST(MqttAddress, BoxUrls)
{
    const UrlCase cases[] = {
        {"mqtt://broker.lan/cidbox/shop", true, "mqtt://broker.lan:1883/cidbox/shop"},
        {"mqtts://broker.lan/cidbox/shop", true, "mqtts://broker.lan:8883/cidbox/shop"},
        {"mqtt://10.0.0.2:1884/chain/branch-7/counter", true,
         "mqtt://10.0.0.2:1884/chain/branch-7/counter"},
        {"mqtt://[::1]:1883/cidbox/shop", true, "mqtt://[::1]:1883/cidbox/shop"},
        {"mqtt://broker.lan", false, "PREFIX/NAME is missing"},
        {"mqtt://broker.lan/shop", false, "expected PREFIX/NAME"},
        {"mqtt://broker.lan/cidbox/", false, "box name is empty"},
        {"mqtt://broker.lan//shop", false, "topic prefix is empty"},
        {"mqtt://broker.lan/cidbox/+", false, "wildcards"},
        {"mqtt://broker.lan/cid#box/shop", false, "wildcards"},
        {"mqtt://broker.lan/a//b/shop", false, "empty topic level"},
        {"mqtt://broker.lan:0/cidbox/shop", false, "port"},
        {"mqtt://broker.lan:65536/cidbox/shop", false, "port"},
        {"mqtt://broker.lan:/cidbox/shop", false, "port"},
        {"mqtt://broker.lan:12ab/cidbox/shop", false, "port"},
        {"mqtt:///cidbox/shop", false, "host is missing"},
        {"mqtt://bro ker/cidbox/shop", false, "not a host name"},
        {"mqtt://::1/cidbox/shop", false, "IPv6"},
        {"mqtt://user:pw@broker/cidbox/shop", false, "does not belong in the address"},
        {"http://broker/cidbox/shop", false, "mqtt:// or mqtts://"},
        {"MQTT://broker/cidbox/shop", false, "mqtt:// or mqtts://"},
    };
    for (const auto& c : cases) {
        std::string why;
        auto box = parseBoxUrl(c.url, &why);
        EXPECT_EQ(box.has_value(), c.ok) << c.url << ": " << why;
        if (box)
            EXPECT_EQ(box->url(), c.expected) << c.url;
        else
            EXPECT_NE(why.find(c.expected), std::string::npos) << c.url << ": " << why;
    }
}

TEST(MqttAddress, TopicsOfABox)
{
    std::string why;
    const auto box = parseBoxUrl("mqtt://h/chain/north/shop", &why);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->prefix, "chain/north");
    EXPECT_EQ(box->name, "shop");
    EXPECT_EQ(box->stateTopic(), "chain/north/shop/state");
    EXPECT_EQ(box->callTopic(15), "chain/north/shop/line/15/call");
    EXPECT_EQ(box->callFilter(), "chain/north/shop/line/+/call");
    const std::pair<const char*, std::optional<int>> topics[] = {
        {"chain/north/shop/line/0/call", 0},   {"chain/north/shop/line/15/call", 15},
        {"chain/north/shop/line/16/call", {}}, {"chain/north/shop/line/01/call", {}},
        {"chain/north/shop/line//call", {}},   {"chain/north/shop/line/-1/call", {}},
        {"chain/north/shop/line/1/calls", {}}, {"chain/north/shopx/line/1/call", {}},
        {"chain/north/shop/state", {}},
    };
    for (const auto& [topic, line] : topics)
        EXPECT_EQ(lineOfCallTopic(*box, topic), line) << topic;
}

TEST(MqttAddress, BrokerAndTopicPartsFromTheCommandLine)
{
    std::string why;
    EXPECT_EQ(parseBroker("mqtt://127.0.0.1:1884", &why)->url(), "mqtt://127.0.0.1:1884");
    EXPECT_EQ(parseBroker("mqtts://broker/", &why)->url(), "mqtts://broker:8883");
    EXPECT_FALSE(parseBroker("mqtt://broker/cidbox/shop", &why));
    EXPECT_NE(why.find("--box"), std::string::npos);
    const std::pair<std::string, bool> prefixes[] = {
        {"cidbox", true},
        {"chain/north", true},
        {"", false},
        {"a/", false},
        {"/a", false},
        {"a/+/b", false},
        {"#", false},
        {std::string("a\0b", 3), false},
        {std::string(129, 'a'), false},
    };
    for (const auto& [p, ok] : prefixes)
        EXPECT_EQ(checkPrefix(p, &why), ok) << p;
    const std::pair<std::string, bool> names[] = {
        {"shop", true},  {"branch 7", true}, {"a/b", false},
        {"+", false},    {"x#", false},      {std::string("a\0", 2), false},
        {"\x7f", false}, {"", false},
    };
    for (const auto& [n, ok] : names)
        EXPECT_EQ(checkName(n, &why), ok) << n;
}

} // namespace
} // namespace cidbox::mqtt
