// Transcripts through the line splitter and the call tracker, with the
// clock in the test's hand.
#include "call_tracker.h"
#include "transcripts.h"

#include <gtest/gtest.h>

namespace cidbox::modem {
namespace {

using namespace fixtures;

std::vector<std::string> play(const Transcript& t)
{
    LineSplitter splitter;
    CallTracker tracker;
    auto now = Clock::time_point{} + std::chrono::hours(1);
    std::vector<std::string> out;
    auto feed = [&](const std::string& line) {
        now += std::chrono::milliseconds(30);
        if (auto r = tracker.onLine(parseModemLine(line), now); r.number) out.push_back(*r.number);
    };
    for (const Chunk& c : t.chunks) {
        if (c.pauseBeforeSeconds) {
            // The reader takes an unterminated line when the device falls quiet.
            if (splitter.hasPartial()) feed(splitter.takePartial());
            now += std::chrono::seconds(c.pauseBeforeSeconds);
        }
        for (const auto& l : splitter.push(c.text)) feed(l);
    }
    if (splitter.hasPartial()) feed(splitter.takePartial());
    return out;
}

class Transcripts : public ::testing::TestWithParam<Transcript> {};

TEST_P(Transcripts, DeliverEachCallsNumberOnce)
{
    EXPECT_EQ(play(GetParam()), GetParam().numbers);
}

INSTANTIATE_TEST_SUITE_P(Modem, Transcripts, ::testing::ValuesIn(transcripts()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CallTracker, NumberIsDeliveredBeforeTheNameArrives)
{
    CallTracker t;
    const auto now = Clock::now();
    EXPECT_FALSE(t.onLine(parseModemLine("RING"), now).number);
    const auto r = t.onLine(parseModemLine("NMBR = 5551212"), now);
    ASSERT_TRUE(r.number);
    EXPECT_EQ(*r.number, "5551212");
}

TEST(CallTracker, BlockEndsAfterEightQuietSeconds)
{
    CallTracker t;
    const auto t0 = Clock::now();
    EXPECT_TRUE(t.onLine(parseModemLine("NMBR = 1"), t0).number);
    // Rings every 6 s keep the call going: the repeat is the same call.
    EXPECT_FALSE(t.onLine(parseModemLine("RING"), t0 + std::chrono::seconds(6)).number);
    EXPECT_FALSE(t.onLine(parseModemLine("NMBR = 1"), t0 + std::chrono::seconds(12)).number);
    EXPECT_TRUE(t.onLine(parseModemLine("NMBR = 1"), t0 + std::chrono::seconds(21)).number);
}

TEST(LineSplitter, LineSplitAcrossReadsIsJoined)
{
    LineSplitter s;
    EXPECT_TRUE(s.push("NMBR = 555").empty());
    EXPECT_EQ(s.push("1212\r\nNA"), std::vector<std::string>{"NMBR = 5551212"});
    EXPECT_EQ(s.takePartial(), "NA");
    EXPECT_FALSE(s.hasPartial());
}

TEST(LineSplitter, OverlongLineIsDroppedWholeAndMemoryStaysBounded)
{
    LineSplitter s;
    const std::string junk(LineSplitter::kMaxLine + 10, '7');
    EXPECT_TRUE(s.push(junk).empty());
    EXPECT_EQ(s.takePartial(), "");  // not a tail of the junk
    s.push(junk);
    EXPECT_EQ(s.push("\r\nOK\r\n"), std::vector<std::string>{"OK"});
}

}  // namespace
}  // namespace cidbox::modem
