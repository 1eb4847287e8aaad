// SPDX-License-Identifier: MIT
// A box on one machine, its calls on others, through a real mosquitto
// broker started by each test: `cidbox publish` on the first site reads its
// simulated box; readers on other sites (each its own runtime folder) use
// the real libcidbox.so.1 with CIDBOX_DEVICE=mqtt://...
#include "broker.h"
#include "site.h"
#include "test_ca.h"

#include <cidbox_test/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <regex>
#include <sys/stat.h>

namespace cidbox::mqtt::testkit {
namespace {

using namespace std::chrono_literals;
using cidbox::test::Process;
using nlohmann::json;

#define REQUIRE_BROKER()                                                                       \
    do {                                                                                       \
        if (!Broker::available())                                                              \
            GTEST_SKIP()                                                                       \
                << "mosquitto is not installed (apt-get install mosquitto mosquitto-clients)"; \
    } while (0)

std::string device(const Broker& b, const std::string& box = "shop",
                   const std::string& scheme = "mqtt")
{
    return b.url(scheme) + "/cidbox/" + box;
}

Process publisher(const Site& site, const Broker& b, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"publish", "--broker", b.url(), "--box", "shop"};
    args.insert(args.end(), extra.begin(), extra.end());
    return site.start(args);
}

bool waitConnected(const Process& p)
{
    return p.waitForStderr("connected to ", 30s);
}

// The payload of the first "TOPIC PAYLOAD" line for `topic`.
std::optional<json> payloadOf(const std::string& subOutput, const std::string& topic)
{
    std::istringstream in(subOutput);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(topic + " ", 0) == 0) {
            json j = json::parse(line.substr(topic.size() + 1), nullptr, false);
            if (!j.is_discarded())
                return j;
        }
    return std::nullopt;
}

std::string statusOf(const Site& site)
{
    Process p = site.start({"status"});
    p.waitExit(30s);
    return p.stdoutText();
}

// Where two sets of calls part, for a failure message.
std::string firstDifference(const std::map<int, std::vector<std::string>>& got,
                            const std::map<int, std::vector<std::string>>& want)
{
    std::ostringstream out;
    for (const auto& [line, numbers] : want) {
        const auto it = got.find(line);
        const std::vector<std::string> none;
        const auto& have = it != got.end() ? it->second : none;
        size_t i = 0;
        while (i < numbers.size() && i < have.size() && numbers[i] == have[i])
            ++i;
        if (i < numbers.size() || i < have.size())
            out << "line " << line << " parts at call " << i << " of " << numbers.size() << ": got "
                << (i < have.size() ? have[i] : "nothing") << ", placed "
                << (i < numbers.size() ? numbers[i] : "nothing") << "\n";
    }
    return out.str();
}

TEST(MqttEndToEnd, CallsStateAndErrorsReachAReaderOnAnotherMachine)
{
    REQUIRE_BROKER();
    Broker broker;
    Site shop, office;
    Process pub = publisher(shop, broker, {"--ha-discovery"});
    ASSERT_TRUE(waitConnected(pub)) << pub.stderrText();
    Process reader = office.follow(device(broker));
    ASSERT_TRUE(reader.waitForStdout("count 4\n", 30s))
        << reader.stdoutText() << reader.stderrText();

    ASSERT_TRUE(shop.run({"sim", "call", "2", "13800138000"}).ok());
    ASSERT_TRUE(shop.run({"sim", "call", "0", "P"}).ok());
    ASSERT_TRUE(shop.run({"sim", "call", "2", "+8613912345678"}).ok());
    ASSERT_TRUE(
        cidbox::test::waitUntil([&] { return total(callsOf(reader.stdoutText())) >= 3; }, 30s))
        << reader.stdoutText();
    const auto calls = callsOf(reader.stdoutText());
    EXPECT_EQ(calls.at(2), (std::vector<std::string>{"13800138000", "+8613912345678"}));
    EXPECT_EQ(calls.at(0), (std::vector<std::string>{"P"}));

    // The line count comes from the box's retained state and follows it.
    ASSERT_TRUE(shop.run({"sim", "lines", "16"}).ok());
    EXPECT_TRUE(reader.waitForStdout("count 16\n", 30s)) << reader.stdoutText();
    ASSERT_TRUE(shop.run({"sim", "call", "15", "02188886666"}).ok());
    EXPECT_TRUE(reader.waitForStdout("15 02188886666\n", 30s)) << reader.stdoutText();
    // An unplugged box: its lines answer -1 on the other machine too.
    ASSERT_TRUE(shop.run({"sim", "unplug"}).ok());
    EXPECT_TRUE(reader.waitForStdout("error 0\n", 30s)) << reader.stdoutText();
    ASSERT_TRUE(shop.run({"sim", "plug"}).ok());
    EXPECT_TRUE(reader.waitForStdout("ok\n", 30s)) << reader.stdoutText();
    EXPECT_EQ(reader.stdoutText().find("OVERFLOW"), std::string::npos);
}

TEST(MqttEndToEnd, SubscribersSeeTheJsonTheRetainedStateAndTheDiscoveryConfig)
{
    REQUIRE_BROKER();
    Broker broker;
    Site shop;
    Process pub = publisher(shop, broker, {"--ha-discovery"});
    ASSERT_TRUE(waitConnected(pub)) << pub.stderrText();

    // Retained: a subscriber that comes later still gets them at once.
    const std::string retained = subscribe(broker, "cidbox/shop/state", 1, 20s);
    const auto state = payloadOf(retained, "cidbox/shop/state");
    ASSERT_TRUE(state) << retained;
    EXPECT_EQ(*state,
              json::parse(R"({"lines":4,"online":true,"errors":[false,false,false,false]})"));

    const std::string discovery = subscribe(broker, "homeassistant/#", 8, 20s);
    const std::string node = "cidbox_shop";
    const json device = {{"identifiers", {node}},
                         {"name", "Caller-ID box shop"},
                         {"manufacturer", "cidbox kit"},
                         {"model", "4-line caller-ID box"}};
    for (int line = 0; line < 4; ++line) {
        // homeassistant/sensor/NODE/lineN_number/config and its event twin.
        const std::string lineTopic = node + "/line" + std::to_string(line);
        const auto sensor =
            payloadOf(discovery, "homeassistant/sensor/" + lineTopic + "_number/config");
        const auto event =
            payloadOf(discovery, "homeassistant/event/" + lineTopic + "_call/config");
        ASSERT_TRUE(sensor && event) << discovery;
        const std::string callTopic = "cidbox/shop/line/" + std::to_string(line) + "/call";
        EXPECT_EQ(sensor->at("state_topic"), callTopic);
        EXPECT_EQ(sensor->at("value_template"), "{{ value_json.number }}");
        EXPECT_EQ(event->at("state_topic"), callTopic);
        EXPECT_EQ(event->at("event_types"), json::array({"call"}));
        for (const json* c : {&*sensor, &*event}) {
            EXPECT_EQ(c->at("availability_topic"), "cidbox/shop/state");
            EXPECT_EQ(c->at("availability_template"),
                      "{{ 'online' if value_json.online else 'offline' }}");
            EXPECT_EQ(c->at("device"), device);
        }
        EXPECT_NE(sensor->at("unique_id"), event->at("unique_id"));
    }

    Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t",
                 "cidbox/shop/line/+/call", "-v", "-C", "1", "-q", "1"},
                cidbox::test::Environment::current());
    // mosquitto_sub has subscribed once the retained state reaches a second one.
    ASSERT_FALSE(subscribe(broker, "cidbox/shop/state", 1, 20s).empty());
    ASSERT_TRUE(cidbox::test::waitUntil(
        [&] {
            shop.run({"sim", "call", "3", "075512345678"});
            return sub.waitForStdout("\n", 500ms);
        },
        30s));
    const auto call = payloadOf(sub.stdoutText(), "cidbox/shop/line/3/call");
    ASSERT_TRUE(call) << sub.stdoutText();
    EXPECT_EQ(call->at("number"), "075512345678");
    EXPECT_EQ(call->at("line"), 3);
    EXPECT_EQ(call->at("event_type"), "call");
    EXPECT_TRUE(call->at("seq").is_number_unsigned());
    EXPECT_TRUE(
        std::regex_match(call->at("time").get<std::string>(),
                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
        << call->dump();
}

TEST(MqttEndToEnd, EveryReadingProcessGetsEachCallOnceInOrder)
{
    REQUIRE_BROKER();
    Broker broker;
    Site shop, office;
    Process pub = publisher(shop, broker);
    ASSERT_TRUE(waitConnected(pub)) << pub.stderrText();
    Process first = office.follow(device(broker));
    Process second = office.follow(device(broker));
    ASSERT_TRUE(first.waitForStdout("count 4\n", 30s) && second.waitForStdout("count 4\n", 30s));

    Process demo = shop.start({"sim", "demo", "--interval", "0.005", "--count", "100"});
    ASSERT_TRUE(demo.waitExit(60s));
    const auto placed = callsOfDemo(demo.stdoutText());
    ASSERT_EQ(total(placed), 100u) << demo.stdoutText();
    for (Process* p : {&first, &second}) {
        EXPECT_TRUE(
            cidbox::test::waitUntil([&] { return total(callsOf(p->stdoutText())) >= 100; }, 30s));
        // A moment for anything sent twice to show up.
        EXPECT_EQ(callsOf(p->stdoutText()), placed) << p->stdoutText();
    }
}

// Payloads that are not the publisher's: a reader drops each, counts it,
// and still takes the sound call behind them.
TEST(MqttHostile, BadPayloadsAreDroppedAndCounted)
{
    REQUIRE_BROKER();
    Broker broker;
    Site office;
    ASSERT_TRUE(publish(broker, "cidbox/shop/state",
                        R"({"lines":4,"online":true,"errors":[false,false,false,false]})", true));
    Process reader = office.follow(device(broker));
    ASSERT_TRUE(reader.waitForStdout("count 4\n", 30s)) << reader.stderrText();

    const std::string call = "cidbox/shop/line/1/call";
    struct Case {
        const char* what;
        std::string topic;
        std::string payload;
    };
    const std::vector<Case> notJson = {
        {"plain text", call, "13800138000"},
        {"cut short", call, R"({"number":"13800138000","line":1)"},
        {"an array", call, R"([{"number":"1"}])"},
    };
    const std::vector<Case> oversized = {
        {"600 bytes", call,
         R"({"number":"1","line":1,"time":"x","seq":5,"pad":")" + std::string(560, 'a') + "\"}"},
        {"a huge state", "cidbox/shop/state",
         R"({"lines":4,"pad":")" + std::string(3000, 'a') + "\"}"},
    };
    const std::vector<Case> wrongFields = {
        {"number as a number", call, R"({"number":13800138000,"line":1,"time":"t","seq":1})"},
        {"line as text", call, R"({"number":"1","line":"1","time":"t","seq":2})"},
        {"another line", call, R"({"number":"1","line":2,"time":"t","seq":3})"},
        {"16 characters", call, R"({"number":"1234567890123456","line":1,"time":"t","seq":4})"},
        {"a control character", call, R"({"number":"138\u0007","line":1,"time":"t","seq":5})"},
        {"empty number", call, R"({"number":"","line":1,"time":"t","seq":6})"},
        {"seq 0", call, R"({"number":"1","line":1,"time":"t","seq":0})"},
        {"negative seq", call, R"({"number":"1","line":1,"time":"t","seq":-7})"},
        {"no time", call, R"({"number":"1","line":1,"seq":8})"},
        {"state with text lines", "cidbox/shop/state",
         R"({"lines":"16","online":true,"errors":[]})"},
        {"state with too few errors", "cidbox/shop/state",
         R"({"lines":16,"online":true,"errors":[false]})"},
    };
    for (const auto* group : {&notJson, &oversized, &wrongFields})
        for (const Case& c : *group)
            ASSERT_TRUE(publish(broker, c.topic, c.payload)) << c.what;
    // A topic that is no line of the box is not ours either.
    ASSERT_TRUE(publish(broker, "cidbox/shop/line/16/call",
                        R"({"number":"9","line":16,"time":"t","seq":9})"));
    ASSERT_TRUE(publish(broker, call, R"({"number":"555","line":1,"time":"t","seq":10})"));
    ASSERT_TRUE(reader.waitForStdout("1 555\n", 30s)) << reader.stdoutText();
    EXPECT_EQ(callsOf(reader.stdoutText()), (std::map<int, std::vector<std::string>>{{1, {"555"}}}))
        << reader.stdoutText();
    EXPECT_EQ(reader.stdoutText().find("count 16"), std::string::npos);

    const std::string expected = "payloads dropped: " + std::to_string(oversized.size()) +
                                 " oversized, " + std::to_string(notJson.size()) + " not JSON, " +
                                 std::to_string(wrongFields.size()) + " with wrong fields";
    std::string status;
    EXPECT_TRUE(cidbox::test::waitUntil(
        [&] {
            Process p = office.start({"status"});
            p.waitExit(30s);
            status = p.stdoutText();
            return status.find(expected) != std::string::npos;
        },
        20s, 200ms))
        << status;
    EXPECT_NE(status.find("connected to the broker"), std::string::npos) << status;
}

TEST(MqttHostile, TopicPartsFromTheCommandLineAreChecked)
{
    REQUIRE_BROKER();
    Broker broker;
    Site shop;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--box", "shop/+"}, "may not hold /"},
        {{"--box", "a+b"}, "wildcards"},
        {{"--box", "#"}, "wildcards"},
        {{"--topic", "cidbox/#"}, "wildcards"},
        {{"--topic", "a//b"}, "empty topic level"},
        {{"--box", ""}, "box name is empty"},
        {{"--box", "a\tb"}, "control character"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"publish", "--broker", broker.url()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string err;
        EXPECT_EQ(shop.run(args, &err).code, 2) << c.args.back();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args.back() << ": " << err;
    }
    std::string err;
    EXPECT_EQ(shop.run({"publish", "--broker", "mqtt://user:secret@127.0.0.1"}, &err).code, 2);
    EXPECT_NE(err.find("does not belong in the address"), std::string::npos) << err;
    // The device setting of the readers is checked the same way.
    Site office;
    Process reader = office.follow(broker.url() + "/cidbox/sh+op");
    ASSERT_TRUE(reader.waitForStdout("error 0\n", 30s)) << reader.stdoutText();
    EXPECT_TRUE(reader.waitForStderr("wildcards", 10s)) << reader.stderrText();
}

// A password file and an ACL: the display may only read the box, the
// publisher only write it.
class MqttSecurity : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Broker::available())
            GTEST_SKIP() << "mosquitto is not installed";
        BrokerConfig c;
        c.users = {{"shop", "shop-secret"},
                   {"display", "display-secret"},
                   {"stranger", "stranger-secret"}};
        c.acl = "user shop\ntopic write cidbox/shop/#\n\n"
                "user display\ntopic read cidbox/shop/#\n\n"
                "user stranger\ntopic read cidbox/other/#\ntopic write cidbox/other/#\n";
        broker_.emplace(c);
    }

    // Credentials in a file of mode 0600 (the default place), as a user keeps them.
    void credentialsFile(Site& site, const std::string& user, const std::string& password,
                         mode_t mode = 0600)
    {
        const auto dir = site.env.configHome() / "cidbox";
        std::filesystem::create_directories(dir);
        const auto file = dir / "mqtt-credentials";
        cidbox::test::writeFile(file, user + "\n" + password + "\n");
        ::chmod(file.c_str(), mode);
    }

    std::optional<Broker> broker_;
};

TEST_F(MqttSecurity, TheRightUsersGetThroughTheOthersGetAClearErrorAndMinusOne)
{
    Site shop, office, other;
    credentialsFile(shop, "shop", "shop-secret");
    Process pub = publisher(shop, *broker_);
    ASSERT_TRUE(waitConnected(pub)) << pub.stderrText();
    office.env.set("CIDBOX_MQTT_USERNAME", "display").set("CIDBOX_MQTT_PASSWORD", "display-secret");
    Process display = office.follow(device(*broker_));
    ASSERT_TRUE(display.waitForStdout("count 4\n", 30s)) << display.stderrText();
    ASSERT_TRUE(shop.run({"sim", "call", "1", "13800138000"}).ok());
    EXPECT_TRUE(display.waitForStdout("1 13800138000\n", 30s))
        << display.stdoutText() << display.stderrText();

    struct Reader {
        const char* what;
        std::string user, password;
        const char* message;
    };
    const std::vector<Reader> refused = {
        {"a wrong password", "display", "guess", "refused the connection"},
        {"no credentials", "", "", "refused the connection"},
        {"a user the ACL keeps out", "stranger", "stranger-secret",
         "does not let this reader read it"},
    };
    for (const Reader& r : refused) {
        Site site;
        if (!r.user.empty())
            site.env.set("CIDBOX_MQTT_USERNAME", r.user).set("CIDBOX_MQTT_PASSWORD", r.password);
        Process p = site.follow(device(*broker_));
        EXPECT_TRUE(p.waitForStdout("error 0\n", 30s)) << r.what << ": " << p.stdoutText();
        EXPECT_TRUE(p.waitForStderr(r.message, 30s)) << r.what << ": " << p.stderrText();
        EXPECT_NE(p.stderrText().find("the lines answer -1"), std::string::npos)
            << r.what << ": " << p.stderrText();
        ASSERT_TRUE(shop.run({"sim", "call", "0", "02188886666"}).ok());
        EXPECT_TRUE(display.waitForStdout("0 02188886666\n", 30s));
        EXPECT_TRUE(callsOf(p.stdoutText()).empty()) << r.what << ": " << p.stdoutText();
        EXPECT_EQ(p.stop(10s), (cidbox::test::ExitStatus{0, 0}))
            << r.what << ": " << p.stderrText();
    }

    // A publisher with a wrong password, or one the ACL does not let write
    // this box, says so and goes on trying; it never crashes.
    credentialsFile(other, "shop", "guess");
    Process wrong = other.start({"publish", "--broker", broker_->url(), "--box", "shop", "--outbox",
                                 (other.env.home() / "outbox").string()});
    EXPECT_TRUE(wrong.waitForStderr("refused the connection", 30s)) << wrong.stderrText();
    credentialsFile(other, "display", "display-secret");
    Process reading = other.start({"publish", "--broker", broker_->url(), "--box", "shop",
                                   "--outbox", (other.env.home() / "outbox2").string()});
    EXPECT_TRUE(reading.waitForStderr("does not let this publisher write", 30s))
        << reading.stderrText() << broker_->log();
    EXPECT_TRUE(wrong.running() && reading.running());
    EXPECT_EQ(wrong.stop(10s), (cidbox::test::ExitStatus{0, 0}));
    EXPECT_EQ(reading.stop(10s), (cidbox::test::ExitStatus{0, 0}));
}

TEST_F(MqttSecurity, ACredentialsFileOthersMayReadIsRefused)
{
    Site shop;
    credentialsFile(shop, "shop", "shop-secret", 0644);
    std::string err;
    EXPECT_EQ(shop.run({"publish", "--broker", broker_->url(), "--box", "shop"}, &err).code, 1);
    EXPECT_NE(err.find("chmod 600"), std::string::npos) << err;
    Site office;
    credentialsFile(office, "display", "display-secret", 0640);
    Process p = office.follow(device(*broker_));
    EXPECT_TRUE(p.waitForStdout("error 0\n", 30s)) << p.stdoutText();
    EXPECT_TRUE(p.waitForStderr("chmod 600", 10s)) << p.stderrText();
}

TEST(MqttTls, CallsGoThroughABrokerWithACertificateFromTheTestsCa)
{
    REQUIRE_BROKER();
    if (!TestCa::available())
        GTEST_SKIP() << "openssl is not installed";
    cidbox::test::TempDir certs("mqtt-certs");
    TestCa ca(certs), stranger(certs, "other-ca");
    BrokerConfig c;
    c.caFile = ca.caFile.string();
    c.certFile = ca.certFile.string();
    c.keyFile = ca.keyFile.string();
    Broker broker(c);
    Site shop, office, fooled;
    Process pub = shop.start({"publish", "--broker", broker.url("mqtts"), "--box", "shop",
                              "--cafile", ca.caFile.string()});
    ASSERT_TRUE(waitConnected(pub)) << pub.stderrText();
    office.env.set("CIDBOX_MQTT_CAFILE", ca.caFile.string());
    Process reader = office.follow(device(broker, "shop", "mqtts"));
    ASSERT_TRUE(reader.waitForStdout("count 4\n", 30s)) << reader.stderrText();
    ASSERT_TRUE(shop.run({"sim", "call", "3", "13800138000"}).ok());
    EXPECT_TRUE(reader.waitForStdout("3 13800138000\n", 30s)) << reader.stdoutText();

    // Another CA's certificate is not the broker's: no connection, -1.
    fooled.env.set("CIDBOX_MQTT_CAFILE", stranger.caFile.string());
    Process wrong = fooled.follow(device(broker, "shop", "mqtts"));
    EXPECT_TRUE(wrong.waitForStdout("error 0\n", 30s)) << wrong.stdoutText();
    ASSERT_TRUE(shop.run({"sim", "call", "3", "02188886666"}).ok());
    EXPECT_TRUE(reader.waitForStdout("3 02188886666\n", 30s));
    EXPECT_TRUE(callsOf(wrong.stdoutText()).empty()) << wrong.stdoutText();
    // Plain MQTT to the TLS listener gets nowhere either.
    Process plain = fooled.follow(device(broker));
    EXPECT_TRUE(plain.waitForStdout("error 0\n", 30s)) << plain.stdoutText();
}

// The broker ends during 1,000 calls, while the broker holds calls queued
// for a reader that is held up (stopped), and comes back with the README's
// config (persistence on, saved every 5 s): stopped, it saves everything;
// killed, it loses what it took since its last save, which the publisher
// sends again. Either way the running reader gets every call once, in
// order, those queued for it and those of the outage included.
struct BrokerEnd {
    const char* name;
    void (Broker::*end)();
};

void PrintTo(const BrokerEnd& e, std::ostream* os)
{
    *os << e.name;
}

class MqttRestart : public ::testing::TestWithParam<BrokerEnd> {};

TEST_P(MqttRestart, TheBrokerEndingDuringAThousandCallsLosesNone)
{
    REQUIRE_BROKER();
    BrokerConfig c;
    c.persistence = true;
    Broker broker(c);
    Site shop, office;
    ASSERT_TRUE(shop.run({"sim", "lines", "16"}).ok());
    Process pub = publisher(shop, broker);
    ASSERT_TRUE(waitConnected(pub)) << pub.stderrText();
    Process reader = office.follow(device(broker));
    ASSERT_TRUE(reader.waitForStdout("count 16\n", 30s)) << reader.stderrText();
    // A reader the broker has not yet saved is unknown to it after a kill.
    ASSERT_TRUE(cidbox::test::waitUntil(
        [&] { return broker.savedState().find("cidbox-read-") != std::string::npos; }, 30s));

    // Paced so that the calls of the outage, sent at once when the broker
    // is back, stay within the 32 a reader keeps per line.
    Process demo = shop.start({"sim", "demo", "--interval", "0.005", "--count", "1000"});
    const auto placedNow = [&] { return total(callsOfDemo(demo.stdoutText())); };
    ASSERT_TRUE(cidbox::test::waitUntil([&] { return total(callsOf(reader.stdoutText())) >= 200; },
                                        60s, 1ms));
    ASSERT_EQ(::kill(reader.pid(), SIGSTOP), 0);
    const size_t placedAtStop = placedNow();
    ASSERT_TRUE(
        cidbox::test::waitUntil([&] { return placedNow() >= placedAtStop + 100; }, 60s, 1ms));
    (broker.*GetParam().end)();
    ASSERT_EQ(::kill(reader.pid(), SIGCONT), 0);
    const size_t placedBefore = placedNow();
    EXPECT_TRUE(reader.waitForStdout("error 0\n", 30s)) << reader.stdoutText();
    const size_t before = total(callsOf(reader.stdoutText()));
    ASSERT_TRUE(
        cidbox::test::waitUntil([&] { return placedNow() >= placedBefore + 50; }, 60s, 1ms));
    broker.restart();
    ASSERT_TRUE(demo.waitExit(120s));
    const auto placed = callsOfDemo(demo.stdoutText());
    ASSERT_EQ(total(placed), 1000u);
    EXPECT_TRUE(
        cidbox::test::waitUntil([&] { return total(callsOf(reader.stdoutText())) >= 1000; }, 90s))
        << total(callsOf(reader.stdoutText())) << " calls read; " << pub.stderrText()
        << broker.log() << statusOf(office);
    EXPECT_LT(before, 1000u);
    EXPECT_EQ(callsOf(reader.stdoutText()), placed)
        << firstDifference(callsOf(reader.stdoutText()), placed);
    EXPECT_EQ(reader.stdoutText().find("OVERFLOW"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Broker, MqttRestart,
                         ::testing::Values(BrokerEnd{"Stopped", &Broker::stop},
                                           BrokerEnd{"Killed", &Broker::kill}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MqttPublisherRestart, ThePublisherKilledLeavesItsLastWillAndARestartGoesOn)
{
    REQUIRE_BROKER();
    Broker broker;
    Site shop, office;
    Process pub = publisher(shop, broker);
    ASSERT_TRUE(waitConnected(pub)) << pub.stderrText();
    Process reader = office.follow(device(broker));
    ASSERT_TRUE(reader.waitForStdout("count 4\n", 30s));
    ASSERT_TRUE(shop.run({"sim", "call", "0", "13800138000"}).ok());
    ASSERT_TRUE(reader.waitForStdout("0 13800138000\n", 30s));

    pub.kill();
    pub.waitExit(10s);
    EXPECT_TRUE(reader.waitForStdout("error 0\n", 30s)) << reader.stdoutText();
    const auto state =
        payloadOf(subscribe(broker, "cidbox/shop/state", 1, 20s), "cidbox/shop/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at("online"), false);

    // A new publisher goes on with the box's sequence numbers, so the
    // reader takes its calls as new ones.
    Process again = publisher(shop, broker);
    ASSERT_TRUE(waitConnected(again)) << again.stderrText();
    EXPECT_TRUE(reader.waitForStdout("ok\n", 30s)) << reader.stdoutText();
    ASSERT_TRUE(shop.run({"sim", "call", "0", "13800138000"}).ok());
    ASSERT_TRUE(shop.run({"sim", "call", "1", "02188886666"}).ok());
    EXPECT_TRUE(reader.waitForStdout("1 02188886666\n", 30s)) << reader.stdoutText();
    EXPECT_EQ(callsOf(reader.stdoutText()),
              (std::map<int, std::vector<std::string>>{{0, {"13800138000", "13800138000"}},
                                                       {1, {"02188886666"}}}));
    // Stopped cleanly, it marks the box offline itself.
    EXPECT_TRUE(again.stop(10s).ok());
    const auto after =
        payloadOf(subscribe(broker, "cidbox/shop/state", 1, 20s), "cidbox/shop/state");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->at("online"), false);
}

TEST(MqttReconnect, ABrokerThatIsNotThereYetIsReachedLater)
{
    REQUIRE_BROKER();
    Broker broker;
    const int port = broker.port();
    broker.stop();
    Site shop, office;
    Process reader = office.follow("mqtt://127.0.0.1:" + std::to_string(port) + "/cidbox/shop");
    ASSERT_TRUE(reader.waitForStdout("count 1\n", 30s));
    // A program starts at once when no broker answers: BX_Init does not
    // sit out its wait for the box's state (2 s).
    std::smatch init;
    const std::string out = reader.stdoutText();
    ASSERT_TRUE(std::regex_search(out, init, std::regex("init ([0-9]+)\n"))) << out;
    EXPECT_LT(std::stoi(init[1]), 2000) << out;
    EXPECT_TRUE(reader.waitForStdout("error 0\n", 30s));
    Process pub = shop.start(
        {"publish", "--broker", "mqtt://127.0.0.1:" + std::to_string(port), "--box", "shop"});
    ASSERT_TRUE(pub.waitForStderr("4 lines", 30s)) << pub.stderrText();
    EXPECT_TRUE(pub.waitForStderr("cannot reach the broker", 30s)) << pub.stderrText();
    broker.restart();
    EXPECT_TRUE(waitConnected(pub)) << pub.stderrText();
    EXPECT_TRUE(reader.waitForStdout("count 4\n", 60s)) << reader.stdoutText();
    EXPECT_TRUE(reader.waitForStdout("ok\n", 30s)) << reader.stdoutText();
}

} // namespace
} // namespace cidbox::mqtt::testkit
