// SPDX-License-Identifier: MIT
// The bytes of the numbers in lineview's text box, read through the
// accessibility bus: the same text as Test and dial show for them (a
// control character as its picture), under every locale, whatever its
// codeset: the box speaks GB2312.
#include <cidbox_test/atspi.h>
#include <cidbox_test/number_bytes_field.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstddef>
#include <string>

namespace {

using namespace cidbox::test;
using namespace std::chrono_literals;

// How long a number may take to show: each wait ends at its event, and a
// loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

bool localeAvailable(const char* name)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool ok = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    return ok;
}

class LineviewNumberBytes : public XvfbTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineviewNumberBytes, FieldShowsTheNumbersAsTheOtherProgramsDo)
{
    CIDBOX_REQUIRE_ATSPI();
    if (!localeAvailable(GetParam()))
        GTEST_SKIP() << "locale " << GetParam() << " is not generated (scripts/setup-debian.sh)";
    ProgramEnv env(display());
    env.setLocale(GetParam());
    env.writeScript("count 16\n");
    AtSpiSession session;
    Process lineview = session.start(env, binDir() / "lineview");
    // The line index with its sign position: a space.
    expectFieldShowsNumberBytes(
        session, env, lineview, "lineview",
        [](std::size_t line) { return "线 " + std::to_string(line) + ":"; }, kPatience);
}

INSTANTIATE_TEST_SUITE_P(Locales, LineviewNumberBytes,
                         ::testing::Values("C", "POSIX", "en_US.UTF-8", "de_DE.UTF-8",
                                           "zh_CN.UTF-8", "zh_CN.GB2312", "zh_CN.GB18030",
                                           "de_DE.ISO-8859-1"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return localeTestName(p.param);
                         });

} // namespace
