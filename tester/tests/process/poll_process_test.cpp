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
// Round 3 brings numbers on lines 0 and 3; round 5 a number on line 0, a box
// error on line 1 and a number on line 3 that the tick never asks for.
const char* const kScript =
    "count 4\n"
    "number 0 13912345678 at 3\n"
    "number 3 \\xD5\\xC5\\xC8\\xFD010 at 3\n"   // 张三010 in GB2312
    "number 0 02188886666 at 5\n"
    "error 1 at 5\n"
    "number 3 99999 at 5\n";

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
            out.push_back(std::to_string(call.arg.value_or(-99)) + "->" + std::to_string(call.result));
    return out;
}

// Seconds between the time text and now, either way round midnight.
int secondsFromNow(const std::string& timeText)
{
    const QTime shown = QTime::fromString(QString::fromStdString(timeText), QStringLiteral("HH:mm:ss"));
    if (!shown.isValid())
        return 1 << 20;
    const int diff = std::abs(shown.secsTo(QTime::currentTime()));
    return std::min(diff, 86400 - diff);
}

class PollProcessTest : public cidbox::test::XvfbTest {};

TEST_F(PollProcessTest, NumbersAndABoxErrorReachTheListInTheirTicks)
{
    CIDBOX_REQUIRE_ATSPI();
    cidbox::test::ProgramEnv env(display());
    env.writeScript(kScript);
    cidbox::test::AtSpiSession session;
    cidbox::test::Process test = session.start(env, cidbox::test::binDir() / "Test");
    const cidbox::test::CallLog log = env.log();

    // Reads LBMsg again and again while the ticks run. A reading during
    // which no tick began shows the list exactly as the last tick left it.
    bool sawNumbers = false;
    bool sawError = false;
    const auto deadline = std::chrono::steady_clock::now() + 25s;
    while (std::chrono::steady_clock::now() < deadline && !(sawNumbers && sawError)) {
        const std::size_t before = rounds(log.calls()).size();
        const std::optional<AccessibleNode> tree = session.dump("Test", 10s);
        const std::size_t after = rounds(log.calls()).size();
        if (!tree || before != after || before == 0)
            continue;
        const std::vector<const AccessibleNode*> items = tree->findAllByRole("list item");
        std::vector<std::string> lines;
        int selected = -1;
        for (std::size_t k = 0; k < items.size(); ++k) {
            lines.push_back(items[k]->name);
            if (items[k]->hasState("selected"))
                selected = static_cast<int>(k);
        }

        std::vector<std::string> expected = kInitialLines;
        int expectedSelected = -1;
        if (before >= 3) {
            expected.push_back(kFirstNumber);
            expected.push_back(kSecondNumber);
            expectedSelected = 8;
        }
        if (before >= 5) {
            expected.push_back(kThirdNumber);
            expectedSelected = 9;
            // The error line's time is the tick's: check its shape and that it is now-ish.
            ASSERT_EQ(lines.size(), expected.size() + 1) << "after round " << before;
            const std::string& error = lines.back();
            ASSERT_EQ(error.rfind(kErrorPrefix, 0), 0u) << error;
            const std::string time = error.substr(kErrorPrefix.size());
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                            .match(QString::fromStdString(time)).hasMatch()) << time;
            EXPECT_LE(secondsFromNow(time), 30) << time;
            expected.push_back(error);
        }
        EXPECT_EQ(lines, expected) << "after round " << before;
        EXPECT_EQ(selected, expectedSelected) << "after round " << before;
        sawNumbers = sawNumbers || (before >= 3 && before < 5);
        sawError = sawError || before >= 5;
        if (testing::Test::HasFailure())
            break;
    }
    if (testing::Test::HasFailure()) {
        const std::string shot = ::testing::TempDir() + "poll_process_test." + std::to_string(test.pid()) + ".png";
        cidbox::test::screenshot(display(), shot);
        ADD_FAILURE() << "screen at the failure: " << shot << "\n" << test.stderrText();
    }
    EXPECT_TRUE(sawNumbers) << "no reading of the list between rounds 3 and 5\n" << log.text();
    EXPECT_TRUE(sawError) << "no reading of the list after round 5\n" << log.text();

    // The box was asked as the poll asks: every line below the count, and in
    // round 5 nothing after the failing line 1; round 6 asks all lines again.
    ASSERT_TRUE(log.waitFor([](const std::vector<Call>& calls) { return rounds(calls).size() >= 7; }, 10s))
        << log.text();
    const auto byRound = rounds(log.calls());
    const std::vector<std::string> idle = {"0->0", "1->0", "2->0", "3->0"};
    EXPECT_TRUE(asked(byRound[0]).empty());
    EXPECT_EQ(asked(byRound[1]), idle);
    EXPECT_EQ(asked(byRound[2]), (std::vector<std::string>{"0->11", "1->0", "2->0", "3->7"}));
    EXPECT_EQ(asked(byRound[3]), idle);
    EXPECT_EQ(asked(byRound[4]), (std::vector<std::string>{"0->11", "1->-1"}));
    EXPECT_EQ(asked(byRound[5]), idle);
    test.stop();
}

} // namespace
