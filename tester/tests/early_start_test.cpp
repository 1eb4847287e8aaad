// SPDX-License-Identifier: MIT
// The start-up's font thread when the application object never comes, as
// when its construction fails: the thread ends after fontconfig's set-up,
// without Qt's font database, which aborts the program without an
// application object, and without waiting for a start that never comes.
#include "early_start.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct EndCase {
    const char* name;
    int waits; // wait() calls before the end
};

// The case's name in the test's listing, not its bytes.
void PrintTo(const EndCase& endCase, std::ostream* out)
{
    *out << endCase.name;
}

class FontLoaderEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(FontLoaderEnd, EndsWithoutApplicationObject)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    tester::FontLoader fonts;
    for (int i = 0; i < GetParam().waits; ++i)
        fonts.wait();
    // The end joins the thread: a hang here is a fault too (the suite's
    // time-out ends it).
}

INSTANTIATE_TEST_SUITE_P(Start, FontLoaderEnd,
                         ::testing::Values(EndCase{"AtOnce", 0}, EndCase{"AfterWait", 1},
                                           EndCase{"AfterTwoWaits", 2}),
                         [](const ::testing::TestParamInfo<EndCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
