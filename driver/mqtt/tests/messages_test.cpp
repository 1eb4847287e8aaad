// SPDX-License-Identifier: MIT
// The JSON of calls and state: what a reader takes, and what it drops.
#include "mqtt/messages.h"

#include <gtest/gtest.h>

namespace cidbox::mqtt {
namespace {

TEST(MqttMessages, ACallSurvivesTheRoundTrip)
{
    const CallMessage c{"+8613912345678", 3, "2026-12-31T14:03:27.123+08:00", 42};
    CallMessage back;
    ASSERT_EQ(decodeCall(encodeCall(c), 3, back), Drop::None) << encodeCall(c);
    EXPECT_EQ(back.number, c.number);
    EXPECT_EQ(back.line, 3);
    EXPECT_EQ(back.time, c.time);
    EXPECT_EQ(back.seq, 42u);
    EXPECT_NE(decodeCall(encodeCall(c), 2, back), Drop::None); // published on another line's topic
}

TEST(MqttMessages, CallPayloadsThatAreNotOurs)
{
    const std::string pad(600, ' ');
    const std::pair<std::string, Drop> cases[] = {
        {R"({"number":"123","line":1,"time":"t","seq":1})", Drop::None},
        {R"({"number":"123","line":1,"time":"t","seq":1,"extra":[1,2]})", Drop::None},
        {R"({"number":"P","line":1,"time":"t","seq":9007199254740991})", Drop::None},
        {R"({"number":"123456789012345","line":1,"time":"t","seq":1})", Drop::None},
        {R"({"number":"1234567890123456","line":1,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":"","line":1,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":"12 34","line":1,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":"12\u0000","line":1,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":"\u4e2d","line":1,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":123,"line":1,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":"1","line":1.5,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":"1","line":true,"time":"t","seq":1})", Drop::WrongFields},
        {R"({"number":"1","line":1,"time":5,"seq":1})", Drop::WrongFields},
        {R"({"number":"1","line":1,"time":"t","seq":"1"})", Drop::WrongFields},
        {R"({"number":"1","line":1,"time":"t","seq":0})", Drop::WrongFields},
        {R"({"number":"1","line":1,"time":"t","seq":-1})", Drop::WrongFields},
        {R"({"number":"1","line":1,"time":"t","seq":9007199254740992})", Drop::WrongFields},
        {R"({"number":"1","line":1,"time":"t"})", Drop::WrongFields},
        {R"({"number":"1","line":1,"time":")" + std::string(65, 't') + R"(","seq":1})",
         Drop::WrongFields},
        {R"({"number":"1","line":1,"time":"t","seq":1})" + pad, Drop::Oversized},
        {"", Drop::NotJson},
        {"13800138000", Drop::NotJson},
        {R"("13800138000")", Drop::NotJson},
        {R"([{"number":"1"}])", Drop::NotJson},
        {R"({"number":"1",)", Drop::NotJson},
        {"{\"number\":\"1\"}\xff", Drop::NotJson},
        {R"({"a":[[[[[[[[1]]]]]]]]})", Drop::NotJson},
    };
    for (const auto& [payload, drop] : cases) {
        CallMessage out;
        EXPECT_EQ(decodeCall(payload, 1, out), drop) << payload;
    }
}

TEST(MqttMessages, StatePayloads)
{
    StateMessage s;
    ASSERT_EQ(decodeState(R"({"lines":2,"online":false,"errors":[true,false]})", s), Drop::None);
    EXPECT_EQ(s.lines, 2);
    EXPECT_FALSE(s.online);
    EXPECT_EQ(s.errors, (std::vector<bool>{true, false}));
    StateMessage back;
    ASSERT_EQ(decodeState(encodeState(s), back), Drop::None);
    EXPECT_EQ(back.errors, s.errors);
    const std::pair<std::string, Drop> bad[] = {
        {R"({"lines":0,"online":true,"errors":[]})", Drop::WrongFields},
        {R"({"lines":17,"online":true,"errors":[]})", Drop::WrongFields},
        {R"({"lines":2,"online":true,"errors":[false]})", Drop::WrongFields},
        {R"({"lines":2,"online":"yes","errors":[false,false]})", Drop::WrongFields},
        {R"({"lines":2,"online":true,"errors":[0,1]})", Drop::WrongFields},
        {R"({"lines":2,"online":true})", Drop::WrongFields},
        {"offline", Drop::NotJson},
        {R"({"lines":1,"online":true,"errors":[false],"pad":")" + std::string(2100, 'x') + "\"}",
         Drop::Oversized},
    };
    for (const auto& [payload, drop] : bad) {
        StateMessage out;
        EXPECT_EQ(decodeState(payload, out), drop) << payload;
    }
}

} // namespace
} // namespace cidbox::mqtt
