// SPDX-License-Identifier: MIT
// The dial demo's set-up and poll tick against a scripted box: which calls
// go to the box, and which texts land in the label and the number field.
#include "fake_box.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace dial {

namespace {

// UTF-8 to the GB2312 bytes the program writes.
std::string gb(const std::string& utf8)
{
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    EXPECT_NE(rc, static_cast<size_t>(-1)) << utf8;
    out.resize(out.size() - outLeft);
    return out;
}

const std::string kBoxError = "检查4路主叫号码接收盒是否安装!";

struct PollCase {
    const char* name;
    std::vector<int32_t> counts; // BX_GetCount per round (0: set-up); the last holds
    std::vector<Answer> answers;
    int ticks;
    std::string label;              // UTF-8
    std::string calls;              // the box calls of the ticks, one "|" per tick
    std::vector<std::string> field; // writes into the number field (UTF-8, or raw bytes)
    bool rawField = false;          // field holds bytes, not UTF-8
};

std::string ticks(int n, const std::string& oneTick)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "| " + oneTick;
    return s;
}

std::string allLines(int n)
{
    std::string s = "count ";
    for (int i = 0; i < n; ++i)
        s += "ask" + std::to_string(i) + " ";
    return s;
}

const std::string kNoZero(128, '7');

const PollCase kCases[] = {
    {"FourLinesNoCalls", {4}, {}, 3, "共4线", ticks(3, allLines(4)), {}},
    {"NumberOnLine2StaysUntilReplaced",
     {4},
     {{1, 2, 11, std::string("13912345678\0", 12)}},
     3,
     "共4线",
     ticks(3, allLines(4)),
     {"线2:13912345678"}},
    {"FirstLineOfTheBox",
     {4},
     {{1, 0, 3, std::string("110\0", 4)}},
     1,
     "共4线",
     ticks(1, allLines(4)),
     {"线0:110"}},
    {"SameNumberWrittenAgainEveryTime",
     {4},
     {{1, 1, 3, std::string("110\0", 4)}, {2, 1, 3, std::string("110\0", 4)}},
     2,
     "共4线",
     ticks(2, allLines(4)),
     {"线1:110", "线1:110"}},
    {"Lines0And3InOneTickHighestWins",
     {4},
     {{1, 0, 4, std::string("1001\0", 5)}, {1, 3, 4, std::string("3003\0", 5)}},
     1,
     "共4线",
     ticks(1, allLines(4)),
     {"线0:1001", "线3:3003"}},
    {"ErrorOnLine1AfterNumberOnLine0EndsTheTick",
     {4},
     {{1, 0, 5, std::string("12345\0", 6)}, {1, 1, -1, ""}},
     2,
     "共4线",
     "| count ask0 ask1 " + ticks(1, allLines(4)),
     {"线0:12345", kBoxError}},
    {"ErrorEveryTickWrittenEveryTime",
     {4},
     {{1, 0, -1, ""}, {2, 0, -1, ""}},
     2,
     "共4线",
     "| count ask0 | count ask0 ",
     {kBoxError, kBoxError}},
    {"CountZeroAsksNoLine", {0}, {}, 2, "共0线", "| count | count ", {}},
    {"CountMinusOneAsksNoLine", {-1}, {}, 2, "共-1线", "| count | count ", {}},
    {"LowestCountFitsTheLabel", {INT32_MIN, 0}, {}, 1, "共-2147483648线", "| count ", {}},
    {"SixteenLinesTwoDigitIndices",
     {16},
     {{1, 10, 4, std::string("1010\0", 5)}, {1, 15, 15, std::string("123456789012345\0", 16)}},
     1,
     "共16线",
     ticks(1, allLines(16)),
     {"线10:1010", "线15:123456789012345"}},
    {"CountChangesAfterStartLabelKeepsIt",
     {4, 2, 16},
     {{2, 12, 2, std::string("12\0", 3)}},
     2,
     "共4线",
     "| count ask0 ask1 " + ticks(1, allLines(16)),
     {"线12:12"}},
    {"NumberUsedUntrimmedUpToItsZero",
     {4},
     {{1, 1, 9, std::string(" 139 \r\n\t \0after", 15)}},
     1,
     "共4线",
     ticks(1, allLines(4)),
     {"线1: 139 \r\n\t "}},
    {"OutOfContractResultStillShowsTheText",
     {4},
     {{1, 2, 20, std::string("88\0", 3)}},
     1,
     "共4线",
     ticks(1, allLines(4)),
     {"线2:88"}},
    // A broken driver filling all 128 bytes with no zero: the text stops at
    // the buffer's end and the field's 128-byte text is cut to fit.
    {"BufferFullWithoutZeroStaysInBounds",
     {4},
     {{1, 0, 128, kNoZero}},
     1,
     "共4线",
     ticks(1, allLines(4)),
     {"\xCF\xDF"
      "0:" +
      std::string(123, '7')},
     true},
    // A line answering a number without writing one shows an empty number,
    // never the text of the line asked before it.
    {"NumberWithoutBytesShowsNoStaleText",
     {4},
     {{1, 0, 3, std::string("555\0", 4)}, {1, 1, 3, ""}},
     1,
     "共4线",
     ticks(1, allLines(4)),
     {"线0:555", "线1:"}},
};

void PrintTo(const PollCase& c, std::ostream* os)
{
    *os << c.name;
}

class PollLinesTest : public testing::TestWithParam<PollCase> {};

TEST_P(PollLinesTest, CallsAndTexts)
{
    const PollCase& c = GetParam();
    FakeBox box(c.counts, c.answers);
    FakeControls controls(box.trace);
    DialLogic logic(box, controls);

    logic.SetupBox();
    EXPECT_EQ(box.trace, "init type4 count timer1002/20 ");
    EXPECT_EQ(controls.label, std::vector<std::string>{gb(c.label)});
    EXPECT_TRUE(controls.field.empty());

    box.trace.clear();
    for (int t = 0; t < c.ticks; ++t) {
        box.trace += "| ";
        logic.PollLines();
    }
    EXPECT_EQ(box.trace, c.calls);
    EXPECT_EQ(controls.label.size(), 1u) << "the label keeps the set-up count";

    std::vector<std::string> expected;
    for (const std::string& text : c.field)
        expected.push_back(c.rawField ? text : gb(text));
    EXPECT_EQ(controls.field, expected);
}

INSTANTIATE_TEST_SUITE_P(Dial, PollLinesTest, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace

} // namespace dial
