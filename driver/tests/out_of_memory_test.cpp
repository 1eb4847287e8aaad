// SPDX-License-Identifier: MIT
// Out of memory in the library: every allocation after the first N fails
// (a failing allocator preloaded into the probe), for every N up to all
// that BX_Init makes. No exception may leave the library; BX_Init answers
// 0 or -1, and after -1 the box is the missing one; once memory is back,
// the next BX_Init opens the box.
#include "box_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace cidbox::test;

namespace {

const std::string kFailingAllocator = CIDBOX_TEST_FAILING_ALLOCATOR;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // the sanitizer's own allocator must come first
#else
constexpr bool kSanitized = false;
#endif

struct StarvedCase {
    const char* name;
    std::string device;
    std::string count; // BX_GetCount once the box is open with memory enough
    bool made = false; // the simulated box's state file is there already
};

class OutOfMemory : public ::testing::TestWithParam<StarvedCase> {
protected:
    BoxEnv box;
};

// "RESULT ASKED" from the probe's starved command.
bool parse(const std::string& answer, int* result, long* asked)
{
    return std::sscanf(answer.c_str(), "%d %ld", result, asked) == 2;
}

TEST_P(OutOfMemory, AtEveryAllocationOfInitGivesAnAnswerNeverAnException)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer build keeps its own allocator";
    const StarvedCase& c = GetParam();
    if (c.made) {
        ASSERT_EQ(box.cidbox({"sim", "status"}).status, 0);
    }
    DlopenProbe probe(kLibPath,
                      box.env({{"CIDBOX_DEVICE", c.device}, {"LD_PRELOAD", kFailingAllocator}}));
    long n = 0;
    for (;; ++n) {
        const std::string answer = probe.ask("starved " + std::to_string(n) + " init");
        int result = 0;
        long asked = 0;
        ASSERT_TRUE(parse(answer, &result, &asked))
            << "after " << n << " allocations: " << answer << "\n"
            << probe.stderrText();
        ASSERT_TRUE(result == 0 || result == -1) << n << ": " << answer;
        if (result == -1) {
            EXPECT_EQ(probe.ask("count"), "1") << n;
            EXPECT_EQ(probe.ask("recv 0"), "-1") << n;
        }
        if (asked <= n)
            break; // nothing failed: BX_Init made all it needs
        ASSERT_LT(n, 100000) << "BX_Init keeps asking for memory";
    }
    EXPECT_GT(n, 0);
    std::printf("%s: BX_Init makes %ld allocations\n", c.name, n);
    // The other four with no memory at all, on the open box.
    for (const char* call : {"type 4", "count", "recv 0", "free"}) {
        int result = 0;
        long asked = 0;
        const std::string answer = probe.ask(std::string("starved 0 ") + call);
        ASSERT_TRUE(parse(answer, &result, &asked)) << call << ": " << answer;
        EXPECT_GE(result, -1) << call;
    }
    // Memory back: the box opens.
    EXPECT_EQ(probe.ask("init"), "0");
    EXPECT_EQ(probe.ask("count"), c.count) << probe.stderrText();
    const auto status = probe.finish();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->ok()) << status->describe() << "\n" << probe.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Settings, OutOfMemory,
                         ::testing::Values(StarvedCase{"SimulatedBoxMadeAtInit", "sim", "4"},
                                           StarvedCase{"SimulatedBox", "sim", "4", true},
                                           StarvedCase{"UnusableSetting", "nonsense", "1"},
                                           StarvedCase{"ModuleLoaded",
                                                       "audio:file:/nonexistent/call.wav", "1"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
