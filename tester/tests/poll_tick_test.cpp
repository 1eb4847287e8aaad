// SPDX-License-Identifier: MIT
// The poll tick against a scripted box and an in-memory log: one table of
// the cases that matter, each run tick by tick.
#include "fake_box.h"
#include "fake_log.h"
#include "poll_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tester::test {
namespace {

std::string numberLine(int line, const std::string& number)
{
    return "线" + std::to_string(line) + ":来电号码:" + number;
}

std::string errorLine(int line, const std::string& time)
{
    return "线" + std::to_string(line) + "CID:系统错误" + time;
}

// Tick k (from 1) reads the clock as 14:03:(26 + k).
std::string timeOfTick(int tick)
{
    return "14:03:" + std::to_string(26 + tick);
}

Round everyLineANumber(int32_t count)
{
    Round round{count, {}, false};
    for (int32_t i = 0; i < count; ++i)
        round.answers[i] = number(std::to_string(1000 + i));
    return round;
}

struct Case {
    const char* name;
    std::vector<Round> rounds;     // one tick per round
    std::string trace;             // T: clock read, C: BX_GetCount, n: line n asked
    std::vector<std::string> tail; // the last lines of the list afterwards
    int finalCount;                // lines in the list afterwards
    int selected;                  // selected index afterwards (-1: none)
    int32_t lineCount;             // the window's line count afterwards
    int initialLines = 7;
    int logThrowsOnAppend = 0;
    int clockThrowsInTick = 0;
};

const std::vector<Case> kCases = {
    {"NumberOnLine3Of4",
     {{4, {{3, number("13912345678")}}}},
     " T C 0 1 2 3",
     {numberLine(3, "13912345678")},
     8,
     7,
     4},
    {"FailureOnLine2AfterTwoNumbersKeepsSelection",
     {{4, {{0, number("111")}, {1, number("222")}, {2, boxError()}}}, {4, {}}},
     " T C 0 1 2 T C 0 1 2 3",
     {numberLine(0, "111"), numberLine(1, "222"), errorLine(2, timeOfTick(1))},
     10,
     8,
     4},
    {"SpacesAndCarriageReturnAroundANumber",
     {{4, {{1, number(" \r 13912345678\r\n")}}}},
     " T C 0 1 2 3",
     {numberLine(1, "13912345678")},
     8,
     7,
     4},
    {"ControlBytesAroundAndSpaceInsideANumber",
     {{1, {{0, number("\t0571 88886666\x1f")}}}},
     " T C 0",
     {numberLine(0, "0571 88886666")},
     8,
     7,
     1},
    {"ZeroByteInsideTheNumber",
     {{1,
       {{0, raw(11, std::string("12345\0"
                                "678901",
                                12))}}}},
     " T C 0",
     {numberLine(0, "12345")},
     8,
     7,
     1},
    {"OnlyBlanksGiveAnEmptyNumber",
     {{1, {{0, number("  \r\n")}}}},
     " T C 0",
     {numberLine(0, "")},
     8,
     7,
     1},
    {"List399GrowsTo400",
     {{1, {{0, number("5")}}}},
     " T C 0",
     {numberLine(0, "5")},
     400,
     399,
     1,
     399},
    {"List400IsEmptiedBeforeANumberLine",
     {{1, {{0, number("5")}}}},
     " T C 0",
     {numberLine(0, "5")},
     1,
     0,
     1,
     400},
    {"List400IsEmptiedBeforeAnErrorLine",
     {{1, {{0, boxError()}}}},
     " T C 0",
     {errorLine(0, timeOfTick(1))},
     1,
     -1,
     1,
     400},
    {"SevenInitialLinesThen393AddedFillTo400",
     {everyLineANumber(393)},
     "",
     {numberLine(392, "1392")},
     400,
     399,
     393},
    {"SevenInitialLinesThe394thAddedLineResets",
     {everyLineANumber(394)},
     "",
     {numberLine(393, "1393")},
     1,
     0,
     394},
    {"CountChangesAfterStart",
     {{4, {}}, {2, {}}, {6, {{5, number("66")}}}},
     " T C 0 1 2 3 T C 0 1 T C 0 1 2 3 4 5",
     {numberLine(5, "66")},
     8,
     7,
     6},
    {"SameNumberTwiceOnOneLine",
     {{2, {{1, number("8888")}}}, {2, {{1, number("8888")}}}},
     " T C 0 1 T C 0 1",
     {numberLine(1, "8888"), numberLine(1, "8888")},
     9,
     8,
     2},
    {"CountZeroAsksNoLine", {{0, {{0, number("1")}}}}, " T C", {}, 7, -1, 0},
    {"CountMinusOneAsksNoLine", {{-1, {{0, boxError()}}}}, " T C", {}, 7, -1, -1},
    {"FifteenBytesFit",
     {{1, {{0, number("123456789012345")}}}},
     " T C 0",
     {numberLine(0, "123456789012345")},
     8,
     7,
     1},
    {"Result16TakesTheFirst15Bytes",
     {{1, {{0, raw(16, "1234567890123456")}}}},
     " T C 0",
     {numberLine(0, "123456789012345")},
     8,
     7,
     1},
    // The driver writes 20 bytes into a 16-byte buffer: the tick stays within its memory.
    {"Result20TakesTheFirst15Bytes",
     {{2, {{0, raw(20, "12345678901234567890")}}}},
     " T C 0 1",
     {numberLine(0, "123456789012345")},
     8,
     7,
     2},
    {"ResultMinus5IsABoxError",
     {{4, {{0, number("111")}, {1, raw(-5, "")}}}},
     " T C 0 1",
     {numberLine(0, "111"), errorLine(1, timeOfTick(1))},
     9,
     7,
     4},
    {"ResultInt32MinIsABoxError",
     {{2, {{0, raw(INT32_MIN, "")}}}},
     " T C 0",
     {errorLine(0, timeOfTick(1))},
     8,
     -1,
     2},
    {"Gb2312NameAndNumber",
     {{1, {{0, number("\xD5\xC5\xC8\xFD 010-8888")}}}},
     " T C 0",
     {numberLine(0, "张三 010-8888")},
     8,
     7,
     1},
    {"InvalidGb2312BytesBecomeReplacementCharacters",
     {{1,
       {{0, number("\xFF"
                   "12\x80"
                   "3\xD5")}}}},
     " T C 0",
     {numberLine(0, "\uFFFD12\uFFFD3\uFFFD")},
     8,
     7,
     1},
    // One buffer for the whole tick, not cleared: a driver that writes fewer
    // bytes than it reports shows the previous line's bytes behind its own.
    {"BufferIsNotClearedBetweenLines",
     {{2, {{0, number("13912345678")}, {1, raw(11, "555")}}}},
     " T C 0 1",
     {numberLine(0, "13912345678"), numberLine(1, "55512345678")},
     9,
     8,
     2},
    {"TheZeroPutAtTheResultStaysForTheNextLine",
     {{2, {{0, raw(4, "1234567890")}, {1, raw(8, "AB")}}}},
     " T C 0 1",
     {numberLine(0, "1234"), numberLine(1, "AB34")},
     9,
     8,
     2},
    {"BufferStartsEmptyEachTick",
     {{1, {{0, number("13912345678")}}}, {1, {{0, raw(5, "")}}}},
     " T C 0 T C 0",
     {numberLine(0, "13912345678"), numberLine(0, "")},
     9,
     8,
     1},
    {"UnpluggedBoxGivesOneErrorLinePerTickWithItsTime",
     {{4, {{0, boxError()}}}, {4, {{0, boxError()}}}, {4, {{0, boxError()}}}},
     " T C 0 T C 0 T C 0",
     {errorLine(0, timeOfTick(1)), errorLine(0, timeOfTick(2)), errorLine(0, timeOfTick(3))},
     10,
     -1,
     4},
    {"BoxThrowingOnALineDropsTheTickAndTheNextRuns",
     {{4, {{0, number("111")}, {1, throwing()}}}, {4, {{2, number("222")}}}},
     " T C 0 1 T C 0 1 2 3",
     {numberLine(0, "111"), numberLine(2, "222")},
     9,
     8,
     4},
    {"CountThrowingDropsTheTickAndTheNextRuns",
     {{4, {}, true}, {4, {{0, number("111")}}}},
     " T C T C 0 1 2 3",
     {numberLine(0, "111")},
     8,
     7,
     4},
    {"LogThrowingDropsTheTickAndTheNextRuns",
     {{4, {{0, number("111")}, {1, number("222")}}}, {4, {{0, number("333")}}}},
     " T C 0 T C 0 1 2 3",
     {numberLine(0, "333")},
     8,
     7,
     4,
     7,
     1},
    {"ClockThrowingDropsTheTickAndTheNextRuns",
     {{4, {{0, number("111")}}}, {4, {{0, number("222")}}}},
     " T T C 0 1 2 3",
     {numberLine(0, "111")},
     8,
     7,
     4,
     7,
     0,
     1},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PollTickCase : public testing::TestWithParam<Case> {};

TEST_P(PollTickCase, LogsWhatTheBoxReports)
{
    const Case& c = GetParam();
    std::string trace;
    FakeBox box(c.rounds, trace);
    FakeLog log(c.initialLines);
    log.throwOnAppend = c.logThrowsOnAppend;
    int tick = 0;
    PollTick poll(box, log, [&] {
        trace += " T";
        if (tick == c.clockThrowsInTick)
            throw std::runtime_error("clock failed");
        return QString::fromStdString(timeOfTick(tick));
    });

    int32_t lineCount = 99;
    for (tick = 1; tick <= static_cast<int>(c.rounds.size()); ++tick)
        poll.run(lineCount);

    if (!c.trace.empty()) {
        EXPECT_EQ(trace, c.trace);
    }
    ASSERT_EQ(log.count(), c.finalCount);
    ASSERT_GE(log.lines.size(), c.tail.size());
    std::vector<std::string> tail;
    for (std::size_t k = log.lines.size() - c.tail.size(); k < log.lines.size(); ++k)
        tail.push_back(log.lines[k].toStdString());
    EXPECT_EQ(tail, c.tail);
    EXPECT_EQ(log.selected, c.selected);
    EXPECT_EQ(lineCount, c.lineCount);
    EXPECT_LE(log.most, PollTick::kListLimit);
    EXPECT_EQ(log.badSelects, 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, PollTickCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                             return param.param.name;
                         });

// A long run keeps every line of a sixteen-line box, in order, with resets
// only at the limit, and never calls the box more than count + 1 times a tick.
TEST(PollTickRun, ManyTicksStayWithinTheLimitAndTheCallBudget)
{
    std::string trace;
    std::vector<Round> rounds(100, everyLineANumber(16));
    FakeBox box(rounds, trace);
    FakeLog log(7);
    PollTick poll(box, log, [] { return QString(); });
    int32_t lineCount = 0;
    std::size_t calls = 0;
    for (int tick = 0; tick < 100; ++tick) {
        trace.clear();
        poll.run(lineCount);
        calls = static_cast<std::size_t>(std::count(trace.begin(), trace.end(), ' '));
        ASSERT_EQ(calls, 17u);
        ASSERT_LE(log.count(), PollTick::kListLimit);
    }
    // 7 initial lines and 1600 added: the first reset comes with the 394th,
    // then one every 400 lines; 1600 - 393 - 3 * 400 = 7 lines are left.
    EXPECT_EQ(log.count(), 7);
    EXPECT_EQ(log.lines.back().toStdString(), numberLine(15, "1015"));
    EXPECT_EQ(log.selected, 6);
}

} // namespace
} // namespace tester::test
