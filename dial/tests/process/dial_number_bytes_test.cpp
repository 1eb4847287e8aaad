// SPDX-License-Identifier: MIT
// The bytes of the numbers in dial's number field, read through the
// accessibility bus: the same text as Test and lineview show for them, a
// control character as its picture.
#include <cidbox_test/atspi.h>
#include <cidbox_test/number_bytes_field.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace {

using namespace cidbox::test;
using namespace std::chrono_literals;

// How long a number may take to show: each wait ends at its event, and a
// loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

class DialNumberBytes : public XvfbTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DialNumberBytes, FieldShowsTheNumbersAsTheOtherProgramsDo)
{
    CIDBOX_REQUIRE_ATSPI();
    ProgramEnv env(display());
    env.setLocale(GetParam());
    env.writeScript("count 16\n");
    AtSpiSession session;
    Process dial = session.start(env, binDir() / "dial");
    expectFieldShowsNumberBytes(
        session, env, dial, "Dial",
        [](std::size_t line) { return "线" + std::to_string(line) + ":"; }, kPatience);
}

INSTANTIATE_TEST_SUITE_P(Locales, DialNumberBytes, ::testing::Values("C", "en_US.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return localeTestName(p.param);
                         });

} // namespace
