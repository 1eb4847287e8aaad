// SPDX-License-Identifier: MIT
// The load and tick decisions of Form1 against a fake box: which lines are
// asked and what Text2 and Label6 show, for the edge cases of the 16-bit
// rules, the shared buffer and the code page.
#include "fake_box.h"
#include "form1_logic.h"

#include <gtest/gtest.h>

#include <clocale>
#include <numeric>

namespace lineview::test {
namespace {

// Drives Form1Logic with a scripted FakeBox below it and a RecordingView above it, then compares
// the calls that reached the one with the texts that reached the other. The table cases go through
// one parameterized body: load, a row of ticks, and checks after each tick. FakeBox moves to its
// next round at each getCount, so FormLoad has to come first for the (round, line) keys to meet
// the right tick. The fixture and single tests after the table cover call order, unloading, a box
// that throws, and the number format.
constexpr const char* kBoxError = "4路主叫号码接收盒是否安装!";

// Keeps the latest value of each control for the checks after a tick, and a common order of label
// and timer changes for the lifecycle tests.
class RecordingView final : public Form1View {
public:
    // Starts without the space that a loaded count brings: a count of 0 gives "共 0线", so even that
    // case shows that FormLoad wrote the label.
    std::string label6 = "共0线";
    std::string text2;
    int interval = 0;
    int text2Writes = 0;
    // Text2 writes are left out, so the last entry after a tick is still the last label or timer
    // change.
    std::vector<std::string> events;

    void setLabel6Caption(const std::string& text) override
    {
        label6 = text;
        events.push_back("label");
    }
    void setText2Text(const std::string& text) override
    {
        text2 = text;
        ++text2Writes;
    }
    void setTimer1Interval(int milliseconds) override
    {
        interval = milliseconds;
        events.push_back("timer " + std::to_string(milliseconds));
    }
};

// The indexes a full scan asks, 0 to count - 1: lines(4) is 0, 1, 2, 3, and lines(32767) ends at
// 32766.
std::vector<int> lines(int count)
{
    std::vector<int> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

struct TickExpect {
    std::vector<int> asked;
    // The whole content after the tick, also when the tick writes nothing: the text of an earlier
    // tick then has to be repeated here.
    std::string text2;
};

// One row of the table. The number of entries in ticks decides how many ticks run after the load.
struct TickCase {
    // Also the test's name through the lambda at the end of the table, so it has to be unique and
    // made of letters and digits.
    const char* name;
    // The last value repeats, so {4} serves the load and all ticks, while {2, 2, 4, 1} means 2 at
    // load and 2, 4 and 1 at the three ticks.
    std::vector<std::int32_t> counts;              // load, then one per tick
    // Where a digit follows a byte escape, the literal is split in two: a hex escape takes all hex
    // digits after it, so \xD4123 would be read as one character.
    std::map<std::pair<int, int>, Answer> answers; // (round, line); the first tick is round 2
    std::string label6;
    std::vector<TickExpect> ticks;
    const char* locale = "C.UTF-8";           // the locale the form runs in
    // Left empty, the buffer is not compared.
    std::optional<std::string> bufferAfter{}; // the 16 bytes after the last tick
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as a dump of the struct's bytes.
void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.name;
}

class Form1Ticks : public ::testing::TestWithParam<TickCase> {};

TEST_P(Form1Ticks, AsksTheLinesAndShowsTheTexts)
{
    const TickCase& c = GetParam();
    FakeBox box;
    box.counts = c.counts;
    box.answers = c.answers;
    RecordingView view;
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale returns null and leaves the locale as it was, so the skip has nothing to
    // restore.
    if (!std::setlocale(LC_ALL, c.locale))
        GTEST_SKIP() << "locale " << c.locale << " is not generated (scripts/setup-debian.sh)";
    // Built after the switch, so that a decoder leaning on the locale's codeset instead of
    // kBoxCodeset would show wrong text.
    CodePageDecoder decoder(kBoxCodeset);
    Form1Logic logic(box, view, decoder);

    logic.FormLoad();
    EXPECT_EQ(view.label6, c.label6);
    for (std::size_t t = 0; t < c.ticks.size(); ++t) {
        SCOPED_TRACE("tick " + std::to_string(t + 1));
        // The index of the tick's first call; the log keeps growing from the load on.
        const std::size_t before = box.calls.size();
        logic.Timer1Timer();
        // Stops the test here if the tick made no call, since the next line would read past the
        // end of the log.
        ASSERT_LT(before, box.calls.size());
        EXPECT_EQ(box.calls[before].function, "BX_GetCount"); // every tick re-reads the count
        EXPECT_EQ(box.linesAskedSince(before), c.ticks[t].asked);
        EXPECT_EQ(view.text2, c.ticks[t].text2);
        EXPECT_EQ(view.label6, c.label6); // the label keeps the count read at load
    }
    EXPECT_TRUE(box.terminatorAlwaysThere);
    if (c.bufferAfter) {
        EXPECT_EQ(logic.numberBytes(), *c.bufferAfter);
    }
    // The locale belongs to the whole process; left changed, it would reach the tests that run
    // later.
    std::setlocale(LC_ALL, savedLocale.c_str());
}

// Fills the 16 bytes with no zero among them, so the shown number can end only at the zero kept
// behind them.
const std::string sixteenA(16, 'A');

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Form1Ticks,
    ::testing::Values(
        TickCase{"NoLines", {0}, {}, "共 0线", {{{}, ""}, {{}, ""}}},
        TickCase{"NegativeCountAsksNoLine", {-1}, {}, "共-1线", {{{}, ""}}},
        TickCase{"ErrorOnLine2OfFourEndsTheScan",
                 {4},
                 {{{2, 0}, number("111")}, {{2, 2}, result(-1)}, {{3, 3}, number("333")}},
                 "共 4线",
                 {{{0, 1, 2}, kBoxError},
                  // the next tick starts again at line 0; a 0 keeps the message
                  {{0, 1, 2, 3}, "线 3:333"}}},
        TickCase{"ZeroKeepsTheErrorText",
                 {4},
                 {{{2, 0}, result(-1)}},
                 "共 4线",
                 {{{0}, kBoxError}, {{0, 1, 2, 3}, kBoxError}}},
        TickCase{"TwoLinesInOneTickShowTheHigher",
                 {4},
                 {{{2, 1}, number("222")}, {{2, 3}, number("444")}},
                 "共 4线",
                 {{{0, 1, 2, 3}, "线 3:444"}}},
        TickCase{"ZeroKeepsTheNumber",
                 {4},
                 {{{2, 0}, number("123")}},
                 "共 4线",
                 {{lines(4), "线 0:123"}, {lines(4), "线 0:123"}}},
        TickCase{"ResultBeforeAnyNumberShowsAnEmptyNumber",
                 {4},
                 {{{2, 1}, result(5)}},
                 "共 4线",
                 {{lines(4), "线 1:"}}},
        TickCase{"FifteenCharacters",
                 {4},
                 {{{2, 2}, number("123456789012345")}},
                 "共 4线",
                 {{lines(4), "线 2:123456789012345"}}},
        TickCase{"ShorterNumberAfterLongerOne",
                 {4},
                 {{{2, 0}, number("13912345678")}, {{3, 0}, number("110")}},
                 "共 4线",
                 {{lines(4), "线 0:13912345678"}, {lines(4), "线 0:110"}},
                 "C.UTF-8",
                 std::string("110\0"
                             "2345678\0\0\0\0\0",
                             16)},
        TickCase{"BufferIsSharedAndNeverCleared",
                 {4},
                 {{{2, 0}, number("555123")}, {{3, 1}, result(3)}},
                 "共 4线",
                 {{lines(4), "线 0:555123"}, {lines(4), "线 1:555123"}}},
        TickCase{"SixteenBytesWithoutZero",
                 {4},
                 {{{2, 0}, result(16, sixteenA)}},
                 "共 4线",
                 {{lines(4), "线 0:" + sixteenA}}},
        TickCase{"LibraryWritingPastSixteenBytes",
                 {4},
                 {{{2, 0}, result(40, std::string(40, 'B'))}, {{3, 0}, number("12")}},
                 "共 4线",
                 {{lines(4), "线 0:" + std::string(16, 'B')}, {lines(4), "线 0:12"}}},
        TickCase{"CountChangesFromTheNextTick",
                 {2, 2, 4, 1},
                 {{{4, 0}, number("7")}},
                 "共 2线",
                 {{{0, 1}, ""}, {{0, 1, 2, 3}, ""}, {{0}, "线 0:7"}}},
        TickCase{"Count65536AsksNoLine", {65536}, {}, "共 0线", {{{}, ""}}},
        TickCase{"Count40000IsNegative", {40000}, {}, "共-25536线", {{{}, ""}}},
        TickCase{"OnlyTheLow16BitsOfTheCount", {0x10004}, {}, "共 4线", {{lines(4), ""}}},
        TickCase{"HighestIndexWithoutOverflow",
                 {32767},
                 {{{2, 32766}, number("9")}},
                 "共 32767线",
                 {{lines(32767), "线 32766:9"}}},
        TickCase{"Result65535IsTheBoxError",
                 {4},
                 {{{2, 1}, result(65535)}},
                 "共 4线",
                 {{{0, 1}, kBoxError}}},
        TickCase{"Result65536IsNothingNew",
                 {4},
                 {{{2, 1}, result(65536, number("1").bytes)}},
                 "共 4线",
                 {{lines(4), ""}}},
        TickCase{"ResultWithHighBitsIsANumber",
                 {4},
                 {{{2, 1}, result(0x70003, number("abc").bytes)}},
                 "共 4线",
                 {{lines(4), "线 1:abc"}}},
        // The box's bytes are GB2312 whatever the locale's codeset.
        TickCase{"Gb2312BytesUnderAGb2312Locale",
                 {4},
                 {{{2, 1},
                   number("\xC4\xFA\xBA\xC3"
                          "110")}},
                 "共 4线",
                 {{lines(4), "线 1:您好110"}},
                 "zh_CN.GB2312"},
        TickCase{"Gb2312BytesUnderZhCnUtf8",
                 {4},
                 {{{2, 0},
                   number("\xB2\xE2\xCA\xD4"
                          "123")}},
                 "共 4线",
                 {{lines(4), "线 0:测试123"}},
                 "zh_CN.UTF-8"},
        TickCase{"Gb2312BytesUnderEnUsUtf8",
                 {4},
                 {{{2, 0},
                   number("\xB2\xE2\xCA\xD4"
                          "123")}},
                 "共 4线",
                 {{lines(4), "线 0:测试123"}},
                 "en_US.UTF-8"},
        TickCase{"Gb2312BytesUnderDeDeUtf8",
                 {4},
                 {{{2, 0},
                   number("\xB2\xE2\xCA\xD4"
                          "123")}},
                 "共 4线",
                 {{lines(4), "线 0:测试123"}},
                 "de_DE.UTF-8"},
        TickCase{"Gb2312BytesUnderC",
                 {4},
                 {{{2, 0},
                   number("\xC4\xFA"
                          "1")}},
                 "共 4线",
                 {{lines(4), "线 0:您1"}},
                 "C"},
        TickCase{"GbkCharacterOutsideGb2312",
                 {4},
                 {{{2, 0},
                   number("\x81\x40"
                          "1")}},
                 "共 4线",
                 {{lines(4), "线 0:丂1"}}},
        TickCase{"Gb2312CharacterCutOffAtSixteenBytes",
                 {4},
                 {{{2, 0}, result(16, "123456789012345\xC4")}},
                 "共 4线",
                 {{lines(4), "线 0:123456789012345\uFFFD"}}},
        TickCase{"BytesInvalidInTheCodePage",
                 {4},
                 {{{2, 0},
                   number("\xFF"
                          "12")}},
                 "共 4线",
                 {{lines(4), "线 0:\uFFFD12"}}}),
    [](const ::testing::TestParamInfo<TickCase>& p) { return std::string(p.param.name); });

// The life of the form: load, ticks, unload.
class Form1Lifecycle : public ::testing::Test {
protected:
    FakeBox box;
    RecordingView view;
    CodePageDecoder decoder{kBoxCodeset};
    // Declared last because members are initialized in declaration order and this one is built
    // from the three above.
    Form1Logic logic{box, view, decoder};

    // The names alone, in call order, so that a whole sequence can be compared at once.
    std::vector<std::string> functions() const
    {
        std::vector<std::string> names;
        for (const auto& call : box.calls)
            names.push_back(call.function);
        return names;
    }
};

TEST_F(Form1Lifecycle, LoadSetsTheBoxUpThenStartsTheTimer)
{
    logic.FormLoad();
    EXPECT_EQ(functions(), (std::vector<std::string>{"BX_Init", "BX_SetType", "BX_GetCount"}));
    EXPECT_EQ(box.calls[1].arg, 4);
    // The label comes before the timer, so the count is on show before a first tick can run.
    EXPECT_EQ(view.events, (std::vector<std::string>{"label", "timer 200"}));
    EXPECT_EQ(view.label6, "共 4线");
}

// The count is not read either: a tick without a load leaves the call log empty.
TEST_F(Form1Lifecycle, NoTickBeforeLoad)
{
    logic.Timer1Timer();
    EXPECT_TRUE(box.calls.empty());
}

TEST_F(Form1Lifecycle, UnloadFreesOnceStopsTheTimerAndEndsTheTicks)
{
    logic.FormLoad();
    logic.Timer1Timer();
    logic.FormUnload();
    EXPECT_EQ(functions().back(), "BX_Free");
    // An interval of 0 is how the logic tells the view to stop the timer.
    EXPECT_EQ(view.events.back(), "timer 0");
    // Taken after the first unload; neither the late tick nor the second close may add to it.
    const std::size_t calls = box.calls.size();

    logic.Timer1Timer(); // a tick already queued when the window closed
    logic.FormUnload();  // a second close
    EXPECT_EQ(box.calls.size(), calls);
    EXPECT_EQ(box.count("BX_Free"), 1U);
}

// Loads normally and reports four lines, so the first tick gets as far as receiveCID and meets the
// exception there; free throws as well.
class FailingBox final : public Box {
public:
    std::int32_t init() override { return 0; }
    std::int32_t setType(std::int32_t) override { return 0; }
    std::int32_t getCount() override { return 4; }
    std::int32_t receiveCID(std::int32_t, char*) override
    {
        throw BindingError("libcidbox.so.1", "BX_ReceiveCID", "");
    }
    std::int32_t free() override { throw BindingError("libcidbox.so.1", "BX_Free", ""); }
};

TEST(Form1BindingFailure, ReachesTheWindowAndFreesAtMostOnce)
{
    FailingBox box;
    RecordingView view;
    CodePageDecoder decoder(kBoxCodeset);
    Form1Logic logic(box, view, decoder);
    logic.FormLoad();
    EXPECT_THROW(logic.Timer1Timer(), BindingError);
    // The failed tick does not count as an unload: free is still called, and its exception passes
    // through too.
    EXPECT_THROW(logic.FormUnload(), BindingError);
    // This box throws whenever free is called, so a quiet second unload proves that the call was
    // not repeated.
    EXPECT_NO_THROW(logic.FormUnload()); // never asked a second time
}

// This is the form numbers take in both texts, as in "共 4线" and "共-1线"; the last two values are
// the ends of the 16-bit range.
TEST(SignPosition, SpaceForZeroAndPositiveMinusForNegative)
{
    EXPECT_EQ(withSignPosition(0), " 0");
    EXPECT_EQ(withSignPosition(4), " 4");
    EXPECT_EQ(withSignPosition(-1), "-1");
    EXPECT_EQ(withSignPosition(32767), " 32767");
    EXPECT_EQ(withSignPosition(-32768), "-32768");
}

} // namespace
} // namespace lineview::test
