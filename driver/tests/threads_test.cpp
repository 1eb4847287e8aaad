// SPDX-License-Identifier: MIT
// The five operations called from many threads at once, through the real
// library: polling threads share their process's read positions, so each
// call still arrives once per process, whole and in order; BX_Init and
// BX_Free in one thread while others poll lose calls, nothing else. The
// thread-sanitizer build runs these too.
#include "box_fixture.h"

#include <gtest/gtest.h>

#include <regex>

using namespace cidbox::test;

namespace {

struct ThreadCase {
    const char* name;
    std::vector<std::string> args;
};

class Threads : public ::testing::TestWithParam<ThreadCase> {
protected:
    BoxEnv box;
};

TEST_P(Threads, NoCallIsTornDoubledOrReordered)
{
    auto r = box.stress(GetParam().args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("duplicated 0, torn or wrong 0, out of order 0\n"), std::string::npos)
        << r.out << r.err;
    // Something arrived at all: the figures are about real deliveries.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(received (\d+))"))) << r.out;
    EXPECT_GT(std::stol(m[1].str()), 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Threads,
    ::testing::Values(
        ThreadCase{"FourPollersInOneProcess",
                   {"--readers", "1", "--threads", "4", "--calls", "1500"}},
        ThreadCase{"PollersInSeveralProcesses",
                   {"--readers", "3", "--threads", "3", "--lines", "16", "--calls", "1000"}},
        ThreadCase{"InitAndFreeWhileOthersPoll",
                   {"--readers", "2", "--threads", "3", "--churn", "--calls", "1500"}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
