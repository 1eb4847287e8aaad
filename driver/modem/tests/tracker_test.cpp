// SPDX-License-Identifier: MIT
// The transcript files and the timing rules through the byte stream, the
// line parser and the call tracker, with the clock in the test's hand.
#include "call_tracker.h"
#include "cid_fixtures.h"
#include "transcript_file.h"

#include <gtest/gtest.h>

namespace cidbox::modem {
namespace {

using namespace std::chrono_literals;
using namespace fixtures;
using testkit::TranscriptFile;

// Feeds a stream as the reader thread does: bytes as they come, and the
// quiet rule whenever its deadline passes before the next bytes.
class Player {
public:
    void quiet(Clock::duration d)
    {
        const auto until = now_ + d;
        for (int guard = 0; guard < 8; ++guard) {
            const auto at = stream_.nextDeadline();
            if (!at || *at > until)
                break;
            take(stream_.onQuiet(*at));
        }
        now_ = until;
    }
    void push(std::string_view bytes) { take(stream_.push(bytes, now_)); }
    std::vector<std::string> end()
    {
        quiet(1h);
        return numbers_;
    }

private:
    void take(const std::vector<CallerIdStream::Event>& events)
    {
        for (const auto& e : events)
            if (e.number)
                numbers_.push_back(*e.number);
    }

    CallerIdStream stream_;
    Clock::time_point now_ = Clock::time_point{} + 1h;
    std::vector<std::string> numbers_;
};

std::vector<std::string> play(const TranscriptFile& t, bool byteByByte)
{
    Player p;
    for (const auto& c : t.chunks) {
        p.quiet(std::chrono::milliseconds(c.pauseBeforeMs));
        if (!byteByByte) {
            p.push(c.bytes);
            continue;
        }
        for (char b : c.bytes)
            p.push(std::string_view(&b, 1)); // a slow link: every byte a read
    }
    return p.end();
}

std::vector<std::string> transcriptFiles()
{
    return testkit::transcriptPaths(MODEM_TRANSCRIPT_DIR);
}

class TranscriptFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(TranscriptFiles, DeliverTheExpectedNumbersHoweverTheReadsFall)
{
    std::string error;
    const auto t = testkit::readTranscript(GetParam(), error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(play(*t, false), t->expect) << "whole chunks";
    EXPECT_EQ(play(*t, true), t->expect) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Modem, TranscriptFiles, ::testing::ValuesIn(transcriptFiles()),
                         [](const auto& p) { return testkit::transcriptTestName(p.param); });

// --- a pause anywhere inside a call block ----------------------------------

struct Block {
    const char* name;
    std::string text;
    std::string number;
};

const Block kBlocks[] = {
    {"formatted",
     "RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5557005\r\nNAME = DOE JOHN\r\n\r\n",
     "5557005"},
    {"formatted_lf_no_spaces", "RING\nDATE=0321\nTIME=1405\nNMBR=5557005\nNAME=DOE\n", "5557005"},
    {"hex", "RING\r\n" + hex(mdmfCall("5557005")) + "\r\n", "5557005"},
    {"caller_number_words", "RING\r\nCALLER NUMBER: 5557005\r\nCALLER NAME: DOE\r\n", "5557005"},
    {"gsm", "RING\r\n+CLIP: \"5557005\",129,,,,0\r\n", "5557005"},
};

// Every byte position, pauses from none to two seconds: the number is never
// cut and comes exactly once.
TEST(PauseInsideBlock, NumberIsNeverCutAtAnyPositionOrLength)
{
    for (const Block& b : kBlocks)
        for (std::size_t at = 1; at < b.text.size(); ++at)
            for (int ms = 0; ms <= 2000; ms += 50) {
                Player p;
                p.push(b.text.substr(0, at));
                p.quiet(std::chrono::milliseconds(ms));
                p.push(b.text.substr(at));
                p.quiet(10ms);
                p.push("RING\r\nNMBR = 9990001\r\n"); // the next call bounds the first
                EXPECT_EQ(p.end(), (std::vector<std::string>{b.number, "9990001"}))
                    << b.name << ": pause of " << ms << " ms before byte " << at << " ("
                    << b.text.substr(0, at) << "|" << b.text.substr(at) << ")";
            }
}

TEST(PauseInsideBlock, UnterminatedLineWaitsForEvidence)
{
    // Cut at a pause by the next tag, by the next RING, or after long silence.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> chunks; // pause before, bytes
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"next_tag_after_pause", {{0, "NMBR = 5557005"}, {300, "NAME = DOE\r\n"}}, {"5557005"}},
        {"next_ring_after_pause", {{0, "NMBR = 5557005"}, {300, "RING\r\n"}}, {"5557005"}},
        {"digits_after_pause_join", {{0, "NMBR = 555"}, {1900, "7005"}}, {"5557005"}},
        {"no_pause_no_cut", {{0, "NMBR = 5557005NAME = DOE\r\n"}}, {}},
        {"silence_takes_it", {{0, "NMBR = 5557005"}, {3100, "NAME = DOE\r\n"}}, {"5557005"}},
    };
    for (const Case& c : cases) {
        Player p;
        for (const auto& [ms, bytes] : c.chunks) {
            p.quiet(std::chrono::milliseconds(ms));
            p.push(bytes);
        }
        EXPECT_EQ(p.end(), c.numbers) << c.name;
    }
}

// --- calls told apart -------------------------------------------------------

// The same caller dials again, GAP seconds after the end of the first call's
// caller-ID; both calls count, whatever the form.
TEST(QuickRedial, SecondBlockAfterARingIsANewCall)
{
    const std::pair<const char*, std::string> forms[] = {
        {"formatted", "DATE = 0321\r\nTIME = 1405\r\nNMBR = 5551212\r\nNAME = DOE\r\n"},
        {"hex", hex(mdmfCall("5551212")) + "\r\n"},
        {"both", "NMBR = 5551212\r\n" + hex(mdmfCall("5551212")) + "\r\n"},
        {"mesg", "MESG = 030735353531323132\r\n"},
    };
    for (const auto& [name, block] : forms)
        for (int gap = 1; gap <= 12; ++gap) {
            Player p;
            p.push("RING\r\n" + block);
            p.quiet(2s);
            p.push("RING\r\n"); // the second ring of the first call
            p.quiet(std::chrono::seconds(gap));
            p.push("RING\r\n" + block);
            EXPECT_EQ(p.end(), (std::vector<std::string>{"5551212", "5551212"}))
                << name << ", redial after " << gap << " s";
        }
}

TEST(CallTracker, NumbersRepeatedWithEveryRingAreOneCallWhileItRings)
{
    // +CLIP after every ring, 5 s apart, for 30 s: one call; again after a
    // pause longer than the call gap: a second one.
    Player p;
    for (int i = 0; i < 6; ++i) {
        p.push("RING\r\n+CLIP: \"+491701234567\",145,,,,0\r\n");
        p.quiet(5s);
    }
    p.quiet(9s);
    p.push("RING\r\n+CLIP: \"+491701234567\",145,,,,0\r\n");
    EXPECT_EQ(p.end(), (std::vector<std::string>{"+491701234567", "+491701234567"}));
}

TEST(CallTracker, MaskAfterTheNumberIsTheSameCall)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"same_burst", "RING\r\nNMBR = 4075551212\r\nNMBR = O\r\n", {"4075551212"}},
        {"after_a_ring", "RING\r\nNMBR = 4075551212\r\nRING\r\nNMBR = O\r\n", {"4075551212"}},
        {"mark_alone", "RING\r\nNMBR = O\r\n", {"O"}},
        {"mark_then_number", "RING\r\nNMBR = P\r\nNMBR = 4075551212\r\n", {"P", "4075551212"}},
    };
    for (const Case& c : cases) {
        Player p;
        p.push(c.text);
        EXPECT_EQ(p.end(), c.numbers) << c.name;
    }
}

TEST(CallTracker, ReopenStartsANewCall)
{
    CallerIdStream s;
    const auto t0 = Clock::now();
    auto numbers = [](const std::vector<CallerIdStream::Event>& ev) {
        std::vector<std::string> out;
        for (const auto& e : ev)
            if (e.number)
                out.push_back(*e.number);
        return out;
    };
    // A damaged burst, then the device goes away and comes back within 8 s.
    s.push("RING\r\nDATE = 03\x85"
           "1\r\nNMBR = 555",
           t0);
    s.reset();
    EXPECT_EQ(numbers(s.push("NMBR = 5551212\r\n", t0 + 2s)), std::vector<std::string>{"5551212"});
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
    EXPECT_EQ(s.takePartial(), ""); // not a tail of the junk
    s.push(junk);
    EXPECT_EQ(s.push("\r\nOK\r\n"), std::vector<std::string>{"OK"});
}

} // namespace
} // namespace cidbox::modem
