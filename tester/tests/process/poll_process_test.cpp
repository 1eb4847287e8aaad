// SPDX-License-Identifier: MIT
// Test as a process on the scripted driver under its own Xvfb: the numbers
// and the box error of the script reach LBMsg as the right lines, in order,
// each in the tick that received it. LBMsg is read from outside through the
// accessibility bus; the driver's call log tells which tick has run.
#include <cidbox_test/atspi.h>
#include <cidbox_test/call_log.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QTime>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using cidbox::test::AccessibleNode;
using cidbox::test::Call;

const std::vector<std::string> kInitialLines = {
    "",
    "本测试程序用来主叫号码接收褐的基本功能",
    "自动测试过程如下：",
    "1。等待电话打入",
    "2。接收CID来电号码",
    "-------------------------------------",
    "开始自动测试......",
};

// Round 1 is Test's start-up read of the count, round 2 its first tick.
// Round 3 brings numbers on lines 0 and 3. Once the list has been read, the
// test appends the second part for the round after the current one: a number
// on line 0, a box error on line 1 and a number on line 3 that the tick never
// asks for.
const char* const kScript = "count 4\n"
                            "number 0 13912345678 at 3\n"
                            "number 3 \\xD5\\xC5\\xC8\\xFD010 at 3\n"; // 张三010 in GB2312
const char* const kSecondPart = "number 0 02188886666 at next\n"
                                "error 1 at next\n"
                                "number 3 99999 at next\n";

const std::string kFirstNumber = "线0:来电号码:13912345678";
const std::string kSecondNumber = "线3:来电号码:张三010";
const std::string kThirdNumber = "线0:来电号码:02188886666";
const std::string kErrorPrefix = "线1CID:系统错误";

// The calls of each round: rounds[0] is round 1.
std::vector<std::vector<Call>> rounds(const std::vector<Call>& calls)
{
    std::vector<std::vector<Call>> out;
    for (const Call& call : calls) {
        if (call.function == "BX_GetCount")
            out.emplace_back();
        if (!out.empty())
            out.back().push_back(call);
    }
    return out;
}

std::vector<std::string> asked(const std::vector<Call>& round)
{
    std::vector<std::string> out;
    for (const Call& call : round)
        if (call.function == "BX_ReceiveCID")
            out.push_back(std::to_string(call.arg.value_or(-99)) + "->" +
                          std::to_string(call.result));
    return out;
}

// Seconds between the time text and now, either way round midnight.
int secondsFromNow(const std::string& timeText)
{
    const QTime shown =
        QTime::fromString(QString::fromStdString(timeText), QStringLiteral("HH:mm:ss"));
    if (!shown.isValid())
        return 1 << 20;
    const int diff = std::abs(shown.secsTo(QTime::currentTime()));
    return std::min(diff, 86400 - diff);
}

// The index in ROUNDS of the first round whose asks are WANT, or -1.
int roundAsking(const std::vector<std::vector<Call>>& byRound, const std::vector<std::string>& want)
{
    for (std::size_t r = 0; r < byRound.size(); ++r)
        if (asked(byRound[r]) == want)
            return static_cast<int>(r);
    return -1;
}

class PollProcessTest : public cidbox::test::XvfbTest {};

// Nothing changes the list between the scripted rounds, so each reading
// waits for an event (the round after a scripted one has begun, which means
// that one's tick is over) instead of racing the one-second tick.
TEST_F(PollProcessTest, NumbersAndABoxErrorReachTheListInTheirTicks)
{
    CIDBOX_REQUIRE_ATSPI();
    cidbox::test::ProgramEnv env(display());
    env.writeScript(kScript);
    cidbox::test::AtSpiSession session;
    cidbox::test::Process test = session.start(env, cidbox::test::binDir() / "Test");
    const cidbox::test::CallLog log = env.log();
    const std::vector<std::string> idle = {"0->0", "1->0", "2->0", "3->0"};
    const std::vector<std::string> errorRound = {"0->11", "1->-1"};

    // The list as Test shows it: its lines and the selected one.
    auto readList = [&](std::vector<std::string>& lines, int& selected) {
        const std::optional<AccessibleNode> tree = session.dump("Test", 30s);
        ASSERT_TRUE(tree) << "no accessibility tree of Test\n" << test.stderrText();
        lines.clear();
        selected = -1;
        const std::vector<const AccessibleNode*> items = tree->findAllByRole("list item");
        for (std::size_t k = 0; k < items.size(); ++k) {
            lines.push_back(items[k]->name);
            if (items[k]->hasState("selected"))
                selected = static_cast<int>(k);
        }
    };
    auto roundsSoFar = [&](std::size_t n) {
        return log.waitFor(
            [n](const std::vector<Call>& calls) { return rounds(calls).size() >= n; }, 60s);
    };

    // After round 3: the two numbers, the second one selected.
    ASSERT_TRUE(roundsSoFar(4)) << log.text();
    std::vector<std::string> lines;
    int selected = -1;
    readList(lines, selected);
    std::vector<std::string> expected = kInitialLines;
    expected.push_back(kFirstNumber);
    expected.push_back(kSecondNumber);
    EXPECT_EQ(lines, expected) << "after round 3";
    EXPECT_EQ(selected, 8) << "after round 3";

    // The second part, in the round after the current one.
    env.appendScript(kSecondPart);
    int errorAt = -1;
    ASSERT_TRUE(log.waitFor(
        [&](const std::vector<Call>& calls) {
            errorAt = roundAsking(rounds(calls), errorRound);
            return errorAt >= 0 && rounds(calls).size() >= static_cast<std::size_t>(errorAt) + 3;
        },
        60s))
        << log.text();
    readList(lines, selected);
    expected.push_back(kThirdNumber);
    ASSERT_EQ(lines.size(), expected.size() + 1) << "after the error round";
    // The error line's time is the tick's: check its shape and that it is now-ish.
    const std::string& error = lines.back();
    ASSERT_EQ(error.rfind(kErrorPrefix, 0), 0u) << error;
    const std::string time = error.substr(kErrorPrefix.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(QString::fromStdString(time))
                    .hasMatch())
        << time;
    EXPECT_LE(secondsFromNow(time), 60) << time;
    expected.push_back(error);
    EXPECT_EQ(lines, expected) << "after the error round";
    EXPECT_EQ(selected, 9) << "after the error round";

    if (testing::Test::HasFailure()) {
        const std::string shot =
            ::testing::TempDir() + "poll_process_test." + std::to_string(test.pid()) + ".png";
        cidbox::test::screenshot(display(), shot);
        ADD_FAILURE() << "screen at the failure: " << shot << "\n" << test.stderrText();
    }

    // The box was asked as the poll asks: every line below the count, and in
    // the error round nothing after the failing line 1; the next round asks
    // all lines again.
    const auto byRound = rounds(log.calls());
    EXPECT_TRUE(asked(byRound[0]).empty());
    EXPECT_EQ(asked(byRound[1]), idle);
    EXPECT_EQ(asked(byRound[2]), (std::vector<std::string>{"0->11", "1->0", "2->0", "3->7"}))
        << log.text();
    for (int r = 3; r < errorAt; ++r)
        EXPECT_EQ(asked(byRound[static_cast<std::size_t>(r)]), idle) << "round " << r + 1;
    EXPECT_EQ(asked(byRound[static_cast<std::size_t>(errorAt) + 1]), idle) << log.text();
    test.stop();
}

} // namespace
