// SPDX-License-Identifier: MIT
// Parsing of call logs, including the states a log is in while a program
// is still writing it.
#include <cidbox_test/call_log.h>
#include <cidbox_test/temp_dir.h>

#include <gtest/gtest.h>

#include <thread>

using namespace cidbox::test;

// Checks how log text is sorted into calls, malformed lines and an unfinished tail, then how a log
// file is followed while another thread appends to it. The second test starts with no file at all,
// so a missing log has to read as an empty one, and a wait has to pick up lines written after the
// CallLog was made.
TEST(CallLogParse, ReadsCallsAndSetsAsideWhatIsNot)
{
    const ParsedLog p = parseCallLog("100 7 BX_Init -> 0\n"
                                     "200 7 BX_SetType 4 -> 0\n"
                                     "not a call\n"
                                     "300 7 BX_ReceiveCID 2 -> -1\n"
                                     "400 7 BX_ReceiveCID x -> 1\n"
                                     "500 7 BX_GetCount -> 16\n"
                                     "600 7 BX_GetCo"); // being written
    // Seven pieces go in: four parse, two are malformed, and the last, cut off before its newline,
    // lands in neither list. A log caught mid-write so reports no error.
    ASSERT_EQ(p.calls.size(), 4u);
    EXPECT_EQ(p.calls[0], (Call{100, 7, "BX_Init", std::nullopt, 0}));
    EXPECT_EQ(p.calls[1], (Call{200, 7, "BX_SetType", 4, 0}));
    EXPECT_EQ(p.calls[2], (Call{300, 7, "BX_ReceiveCID", 2, -1}));
    EXPECT_EQ(p.calls[3], (Call{500, 7, "BX_GetCount", std::nullopt, 16}));
    EXPECT_EQ(p.malformed, (std::vector<std::string>{"not a call", "400 7 BX_ReceiveCID x -> 1"}));
    EXPECT_EQ(functionsOf(p.calls),
              (std::vector<std::string>{"BX_Init", "BX_SetType", "BX_ReceiveCID", "BX_GetCount"}));
    EXPECT_EQ(countOf(p.calls, "BX_ReceiveCID"), 1u);
}

TEST(CallLogFile, AbsentFileIsEmptyAndWaitForSeesLaterLines)
{
    TempDir dir("calllog");
    CallLog log(dir.file("calls.log"));
    EXPECT_TRUE(log.calls().empty());
    EXPECT_FALSE(log.waitForCount("BX_GetCount", 1, std::chrono::milliseconds(30)));

    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dir.append("calls.log", "1 2 BX_GetCount -> 4\n");
        dir.append("calls.log", "2 2 BX_GetCount -> 4\n");
    });
    EXPECT_TRUE(log.waitForCount("BX_GetCount", 2, std::chrono::seconds(10)));
    // The thread uses dir by reference, so it has to end before dir does; destroying a joinable
    // std::thread would also terminate the test program.
    writer.join();
    EXPECT_EQ(log.count("BX_GetCount"), 2u);
}
