// SPDX-License-Identifier: MIT
// The simulated box's shared-memory protocol under heavy contention, in one
// process: writer threads place calls as fast as they can while readers
// poll. No reader may ever see a torn number, a number twice, or numbers
// out of order.
#include "sim/sim_box.h"

#include "cidbox.h"

#include "sim/sim_reader.h"

#include <cidbox_test/temp_dir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

using cidbox::sim::Outcome;
using cidbox::sim::SimBox;
using cidbox::sim::SimReader;

class SimCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = tree_.makeDir("run");
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    std::unique_ptr<SimBox> open()
    {
        std::string error;
        auto box = SimBox::open([](const std::string& m) { ADD_FAILURE() << m; }, &error);
        EXPECT_TRUE(box) << error;
        return box;
    }

    cidbox::test::TempDir tree_{"sim-core"};
    std::string runtime_;
};

// A number that shows tearing: writer digit, then the same 7-digit
// sequence twice around a '#'.
std::string stamp(int writer, int seq)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u%07u#%06u", static_cast<unsigned>(writer) % 10,
                  static_cast<unsigned>(seq) % 10000000, static_cast<unsigned>(seq) % 1000000);
    return buf;
}

TEST_F(SimCore, ReadersNeverSeeATornDoubledOrReorderedNumber)
{
    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    constexpr int kCalls = 20000; // per writer, all on line 0 and 1 so that slots wrap often
    std::atomic<int> writing{kWriters};
    std::atomic<long> delivered{0};
    std::vector<std::thread> threads;
    threads.reserve(kReaders + kWriters);
    std::vector<std::string> failures(kReaders);

    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            auto box = open();
            SimReader reader(*box);
            std::map<std::pair<int, int>, int> last; // (line, writer) -> last sequence
            char out[CIDBOX_BUFFER_SIZE];
            auto check = [&](int line) {
                const int32_t n = reader.receive(static_cast<uint32_t>(line), out);
                if (n <= 0)
                    return n == 0;
                const std::string s(out, static_cast<size_t>(n));
                int w = 0, seq = 0, again = 0;
                if (n != CIDBOX_NUMBER_MAX ||
                    std::sscanf(s.c_str(), "%1d%7d#%6d", &w, &seq, &again) != 3 ||
                    seq % 1000000 != again || out[CIDBOX_NUMBER_MAX] != '\0') {
                    failures[r] = "torn: " + s;
                    return false;
                }
                int& prev = last[{line, w}];
                if (seq <= prev && prev != 0) {
                    failures[r] = "out of order or twice: " + s;
                    return false;
                }
                prev = seq;
                delivered.fetch_add(1, std::memory_order_relaxed);
                return true;
            };
            while (writing.load() > 0)
                for (int line = 0; line < 2; ++line)
                    if (!check(line))
                        return;
            while (check(0) && check(1) && reader.receive(0, out) != 0) {
            }
        });
    }
    for (int w = 1; w <= kWriters; ++w) {
        threads.emplace_back([&, w] {
            auto box = open();
            for (int i = 1; i <= kCalls; ++i)
                ASSERT_EQ(box->placeCall(static_cast<uint32_t>(i & 1), stamp(w, i),
                                         [](const std::string&) {}),
                          Outcome::Ok);
            writing.fetch_sub(1);
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& f : failures)
        EXPECT_EQ(f, "");
    EXPECT_GT(delivered.load(), 0);
}

// Where nothing overflows, nothing may be lost either.
TEST_F(SimCore, AReaderThatKeepsUpLosesNothing)
{
    auto writerBox = open();
    auto readerBox = open();
    SimReader reader(*readerBox);
    char out[CIDBOX_BUFFER_SIZE];
    int got = 0;
    for (int i = 1; i <= 5000; ++i) {
        ASSERT_EQ(writerBox->placeCall(2, stamp(1, i), [](const std::string&) {}), Outcome::Ok);
        if (i % 20 == 0) // 20 unread at most: within what a line keeps
            while (reader.receive(2, out) > 0) {
                ++got;
                ASSERT_EQ(std::string(out), stamp(1, got));
            }
    }
    EXPECT_EQ(got, 5000);
}

} // namespace
