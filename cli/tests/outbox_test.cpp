// SPDX-License-Identifier: MIT
// The publisher's outbox over restarts: what waits, in which order, with
// which sequence numbers, and what a torn or foreign file does.
#include "outbox.h"

#include <cidbox_test/temp_dir.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace cidbox::cli {
namespace {

std::vector<uint64_t> seqs(const Outbox& o)
{
    std::vector<uint64_t> out;
    for (const auto& c : o.pending())
        out.push_back(c.seq);
    return out;
}

TEST(Outbox, WaitingCallsAndTheCounterOutliveTheProcess)
{
    cidbox::test::TempDir dir("outbox");
    const std::string path = (dir.path() / "state/cidbox/outbox-shop").string();
    std::string why;
    uint64_t base = 0;
    {
        auto o = Outbox::open(path, &why);
        ASSERT_TRUE(o) << why;
        base = o->add(0, "13800138000", "t1").seq;
        EXPECT_EQ(o->add(2, "P", "t2").seq, base + 1);
        EXPECT_EQ(o->add(1, "02188886666", "t3").seq, base + 2);
        o->acknowledge(base + 1);
        o->acknowledge(base + 1); // acknowledged twice (sent twice after a reconnect)
        // A second publisher of the same box is refused while this one runs.
        EXPECT_FALSE(Outbox::open(path, &why));
        EXPECT_NE(why.find("another cidbox publish"), std::string::npos) << why;
    }
    auto o = Outbox::open(path, &why);
    ASSERT_TRUE(o) << why;
    EXPECT_EQ(seqs(*o), (std::vector<uint64_t>{base, base + 2}));
    EXPECT_EQ(o->pending()[1].number, "02188886666");
    EXPECT_EQ(o->pending()[1].line, 1);
    EXPECT_EQ(o->add(3, "555", "t4").seq, base + 3);
    o->acknowledge(base);
    o->acknowledge(base + 2);
    o->acknowledge(base + 3);
    o.reset();
    o = Outbox::open(path, &why);
    EXPECT_TRUE(o->pending().empty());
    EXPECT_EQ(o->add(0, "1", "t").seq, base + 4); // readers must not take it for one they have
    o.reset();
    // The file lost, or the box moved to another machine: the numbers still grow.
    std::filesystem::remove(path);
    o = Outbox::open(path, &why);
    ASSERT_TRUE(o) << why;
    EXPECT_GT(o->add(0, "1", "t").seq, base + 4);
}

TEST(Outbox, ATornLastRecordAndForeignLinesAreIgnored)
{
    cidbox::test::TempDir dir("outbox");
    const auto file = dir.write(
        "outbox", "call {\"number\":\"111\",\"line\":0,\"time\":\"t\",\"seq\":7}\n"
                  "call {\"number\":\"1234567890123456\",\"line\":0,\"time\":\"t\",\"seq\":8}\n"
                  "junk\n"
                  "sent x\n"
                  "call {\"number\":\"222\",\"line\":1,\"time\":\"t\",\"se");
    std::string why;
    auto o = Outbox::open(file.string(), &why);
    ASSERT_TRUE(o) << why;
    EXPECT_EQ(seqs(*o), (std::vector<uint64_t>{7}));
    EXPECT_EQ(o->add(1, "333", "t").seq, 9u); // past every number the file used
    o.reset();
    o = Outbox::open(file.string(), &why);
    EXPECT_EQ(seqs(*o), (std::vector<uint64_t>{7, 9}));
}

TEST(Outbox, BeyondItsBoundTheOldestWaitingCallsAreGivenUp)
{
    cidbox::test::TempDir dir("outbox");
    const std::string path = dir.file("outbox").string();
    std::string why;
    auto o = Outbox::open(path, &why);
    ASSERT_TRUE(o) << why;
    const size_t extra = 5;
    for (size_t i = 0; i < Outbox::kBound + extra; ++i)
        o->add(static_cast<int>(i % 4), std::to_string(100000 + i), "t");
    EXPECT_EQ(o->waiting(), Outbox::kBound);
    EXPECT_EQ(o->givenUp(), extra);
    const uint64_t first = o->pending().front().seq - extra;
    EXPECT_EQ(o->pending().back().seq, first + Outbox::kBound + extra - 1);
    // Many acknowledgements later the file is rewritten; nothing changes.
    for (uint64_t s = first + extra; s < first + Outbox::kBound; ++s)
        o->acknowledge(s);
    for (size_t i = 0; i < 15000; ++i)
        o->acknowledge(o->add(0, "1", "t").seq);
    const auto left = seqs(*o);
    o.reset();
    o = Outbox::open(path, &why);
    EXPECT_EQ(seqs(*o), left);
    EXPECT_EQ(o->add(0, "1", "t").seq, first + Outbox::kBound + extra + 15000);
}

} // namespace
} // namespace cidbox::cli
