// SPDX-License-Identifier: MIT
// The bytes of the numbers in LBMsg, read through the accessibility bus:
// the same text as dial and lineview show for them, under any locale; a
// control character stays in the line (its row draws the picture).
#include <cidbox_test/atspi.h>
#include <cidbox_test/number_bytes.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>

namespace {

using namespace cidbox::test;
using namespace std::chrono_literals;

// How long the lines may take to show: each wait ends at its event, and a
// loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

class NumberBytesInTest : public XvfbTest, public ::testing::WithParamInterface<const char*> {};

// Every case on a line of its own, all in Test's second poll tick.
TEST_P(NumberBytesInTest, ListShowsTheNumbersAsTheOtherProgramsDo)
{
    CIDBOX_REQUIRE_ATSPI();
    const std::vector<NumberBytes>& cases = numberBytes();
    ASSERT_LE(cases.size(), 16u);
    ProgramEnv env(display());
    env.setLocale(GetParam());
    std::string script = "count 16\n";
    for (std::size_t k = 0; k < cases.size(); ++k)
        script += "number " + std::to_string(k) + " " + cases[k].script + " at 3\n";
    env.writeScript(script);
    AtSpiSession session;
    Process test = session.start(env, binDir() / "Test");

    const auto lineOf = [](std::size_t k) { return "线" + std::to_string(k) + ":来电号码:"; };
    const auto tree = session.waitForTree(
        "Test",
        [&](const AccessibleNode& t) {
            return t.findByName(lineOf(cases.size() - 1) + cases.back().text, "list item");
        },
        kPatience);
    ASSERT_TRUE(tree) << session.dumpJson("Test") << test.stderrText();
    const auto items = tree->findAllByRole("list item");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string want = lineOf(k) + cases[k].text;
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const AccessibleNode* n) {
            return n->name == want;
        })) << cases[k].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberBytesInTest, ::testing::Values("C", "zh_CN.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return localeTestName(p.param);
                         });

} // namespace
