// SPDX-License-Identifier: MIT
// Real timing through libcidbox.so.1 as a program loads it: many fake
// modems at once, one per case, so that a table of real pauses takes as
// long as its longest row, not the sum of them.
//  - a pause inside a call block, at every byte position, of 0 to 2 s: the
//    number is never cut and comes once;
//  - the same caller dialling again 1 to 12 s later: two calls;
//  - 10,000 calls in 2.5 s read by a tight loop: none lost.
// Built a second time as modem_timing_soak (MODEM_TIMING_SOAK) with the
// pause lengths every 50 ms; that one is run by hand, not by ctest.
#include "cid_fixtures.h"
#include "fake_modem.h"

#include "cidbox.h"

#include <cidbox_test/bound_driver.h>
#include <cidbox_test/paths.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

namespace cidbox::modem {
namespace {

using namespace std::chrono_literals;
using testkit::FakeModem;
using testkit::TempRuntimeDir;

// The five operations of the real library, loaded by the dynamic loader
// for the given modems (one process per test: ctest runs each alone).
class Library {
public:
    explicit Library(const std::vector<std::string>& devices)
    {
        std::string setting = "modem:";
        for (std::size_t i = 0; i < devices.size(); ++i)
            setting += (i ? "," : "") + devices[i];
        ::setenv("CIDBOX_DEVICE", setting.c_str(), 1);
        if (!lib_.ok())
            throw std::runtime_error(lib_.error());
        lib_.init();
    }
    ~Library()
    {
        lib_.release();
        lib_.close();
        ::unsetenv("CIDBOX_DEVICE");
    }
    // Polls like a program until every line has delivered STOP (or the
    // patience runs out); what each line gave, STOP included.
    std::vector<std::vector<std::string>> collectUntil(std::size_t lines, const std::string& stop,
                                                       std::chrono::seconds patience = 30s)
    {
        std::vector<std::vector<std::string>> got(lines);
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (done < lines && std::chrono::steady_clock::now() < deadline) {
            bool any = false;
            for (std::size_t l = 0; l < lines; ++l) {
                char buf[CIDBOX_BUFFER_SIZE];
                const int32_t n = lib_.receiveCID(static_cast<int32_t>(l), buf);
                // A box error shows in what the line gave: a failure then says why.
                if (n < 0 && (got[l].empty() || got[l].back() != "(box error)"))
                    got[l].emplace_back("(box error)");
                if (n <= 0)
                    continue;
                any = true;
                got[l].emplace_back(buf, static_cast<std::size_t>(n));
                if (got[l].back() == stop)
                    ++done;
            }
            if (!any)
                std::this_thread::sleep_for(2ms);
        }
        return got;
    }
    int32_t receive(int32_t line, char* buf) { return lib_.receiveCID(line, buf); }

private:
    cidbox::test::BoundDriver lib_{cidbox::test::realLibrary()};
};

struct Modems {
    explicit Modems(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            all.push_back(std::make_unique<FakeModem>());
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> p;
        for (const auto& m : all)
            p.push_back(m->path());
        return p;
    }
    bool waitAllOn()
    {
        return std::all_of(all.begin(), all.end(), [](auto& m) { return m->waitCallerIdOn(30s); });
    }
    TempRuntimeDir runtime;
    std::vector<std::unique_ptr<FakeModem>> all;
};

#ifdef MODEM_TIMING_SOAK
std::vector<int> pauseLengths()
{
    std::vector<int> v;
    for (int ms = 0; ms <= 2000; ms += 50)
        v.push_back(ms);
    return v;
}
#else
// Around the rules that matter: the 150 ms quiet of a whole packet, and
// seconds for any other line; the pure sweep in tracker_test covers every
// 50 ms step.
std::vector<int> pauseLengths()
{
    return {0, 100, 160, 400, 1000, 2000};
}
#endif

struct Block {
    const char* name;
    std::string text;
    std::string number;
};

const Block kBlocks[] = {
    {"formatted",
     "RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5557005\r\nNAME = DOE JOHN\r\n\r\n",
     "5557005"},
    {"hex", "RING\r\n" + fixtures::hex(fixtures::mdmfCall("5557005", "DOE")) + "\r\n", "5557005"},
};

// A box has at most 16 lines: the byte positions of a block in runs of 16,
// each run a test of its own (ctest runs them side by side).
constexpr std::size_t kLinesPerBox = 16;

struct PauseRun {
    std::size_t block;
    std::size_t first; // a pause before byte first+1 .. first+16
};

std::ostream& operator<<(std::ostream& os, const PauseRun& r)
{
    return os << kBlocks[r.block].name << " from byte " << r.first + 1;
}

std::vector<PauseRun> pauseRuns()
{
    std::vector<PauseRun> runs;
    for (std::size_t b = 0; b < std::size(kBlocks); ++b)
        for (std::size_t at = 0; at + 1 < kBlocks[b].text.size(); at += kLinesPerBox)
            runs.push_back({b, at});
    return runs;
}

class PauseAtEveryByte : public ::testing::TestWithParam<PauseRun> {};

TEST_P(PauseAtEveryByte, NumberIsNeverCutAndComesOnce)
{
    const Block& b = kBlocks[GetParam().block];
    const std::size_t first = GetParam().first;
    const std::size_t count = std::min(kLinesPerBox, b.text.size() - 1 - first);
    Modems modems(count);
    Library lib(modems.paths());
    ASSERT_TRUE(modems.waitAllOn());
    int round = 0;
    for (const int ms : pauseLengths()) {
        const std::string stop = "99900" + std::to_string(10 + round++);
        for (std::size_t i = 0; i < count; ++i)
            modems.all[i]->send(b.text.substr(0, first + i + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms)); // the pause itself
        for (std::size_t i = 0; i < count; ++i)
            modems.all[i]->send(b.text.substr(first + i + 1) + "RING\r\nNMBR = " + stop + "\r\n");
        const auto got = lib.collectUntil(count, stop);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = first + i + 1;
            EXPECT_EQ(got[i], (std::vector<std::string>{b.number, stop}))
                << b.name << ": pause of " << ms << " ms before byte " << at << " ("
                << b.text.substr(0, at) << "|" << b.text.substr(at) << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modem, PauseAtEveryByte, ::testing::ValuesIn(pauseRuns()),
                         [](const auto& p) {
                             return std::string(kBlocks[p.param.block].name) + "_from_byte_" +
                                    std::to_string(p.param.first + 1);
                         });

// The caller hangs up after the second ring and dials again GAP seconds
// later, 1 to 12 s: each gap on a modem of its own, one test per form.
struct RedialForm {
    const char* name;
    std::string block;
};

std::ostream& operator<<(std::ostream& os, const RedialForm& f)
{
    return os << f.name;
}

class QuickRedialThroughLibrary : public ::testing::TestWithParam<RedialForm> {};

TEST_P(QuickRedialThroughLibrary, SecondBlockAfterARingIsANewCallForEveryGap)
{
    const std::string& block = GetParam().block;
    constexpr int kMaxGap = 12;
    Modems modems(kMaxGap);
    Library lib(modems.paths());
    ASSERT_TRUE(modems.waitAllOn());
    for (auto& m : modems.all)
        m->send("RING\r\n" + block + "RING\r\n");
    const auto start = std::chrono::steady_clock::now();
    for (int gap = 1; gap <= kMaxGap; ++gap) {
        std::this_thread::sleep_until(start + std::chrono::seconds(gap)); // the gap itself
        modems.all[static_cast<std::size_t>(gap - 1)]->send("RING\r\n" + block +
                                                            "RING\r\nRING\r\nNMBR = 9990099\r\n");
    }
    const auto got = lib.collectUntil(modems.all.size(), "9990099");
    for (int gap = 1; gap <= kMaxGap; ++gap)
        EXPECT_EQ(got[static_cast<std::size_t>(gap - 1)],
                  (std::vector<std::string>{"5551212", "5551212", "9990099"}))
            << GetParam().name << ", redial after " << gap << " s";
}

const RedialForm kRedialForms[] = {
    {"formatted", "DATE = 0321\r\nTIME = 1405\r\nNMBR = 5551212\r\nNAME = DOE\r\n"},
    {"hex", fixtures::hex(fixtures::mdmfCall("5551212")) + "\r\n"},
    {"formatted_and_hex",
     "NMBR = 5551212\r\n" + fixtures::hex(fixtures::mdmfCall("5551212")) + "\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Modem, QuickRedialThroughLibrary, ::testing::ValuesIn(kRedialForms),
                         [](const auto& p) { return std::string(p.param.name); });

// 10,000 calls in about 2.5 s, read by a loop that keeps up: none lost,
// none twice, in order.
TEST(BurstThroughLibrary, TightReaderLosesNothing)
{
    constexpr int kCalls = 10000;
    Modems modems(1);
    Library lib(modems.paths());
    ASSERT_TRUE(modems.waitAllOn());
    char first[CIDBOX_BUFFER_SIZE];
    ASSERT_EQ(lib.receive(0, first), 0); // the reader is polling before the calls come
    std::thread writer([&] {
        const auto start = std::chrono::steady_clock::now();
        constexpr int kPerSlice = 40; // every 10 ms: 4000 calls a second
        for (int i = 0; i < kCalls; i += kPerSlice) {
            std::string slice;
            for (int j = i; j < std::min(kCalls, i + kPerSlice); ++j)
                slice += "RING\r\nNMBR = " + std::to_string(5000000 + j) + "\r\n";
            modems.all[0]->send(slice);
            std::this_thread::sleep_until(start +
                                          std::chrono::milliseconds(10 * (i / kPerSlice + 1)));
        }
    });
    std::vector<int> got;
    got.reserve(kCalls);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (got.size() < static_cast<std::size_t>(kCalls) &&
           std::chrono::steady_clock::now() < deadline) {
        char buf[CIDBOX_BUFFER_SIZE];
        if (const int32_t n = lib.receive(0, buf); n > 0)
            got.push_back(std::atoi(std::string(buf, static_cast<std::size_t>(n)).c_str()) -
                          5000000);
    }
    writer.join();
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], static_cast<int>(i)) << "the first call lost or out of order";
    EXPECT_EQ(got.size(), static_cast<std::size_t>(kCalls));
}

} // namespace
} // namespace cidbox::modem
