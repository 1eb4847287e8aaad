// SPDX-License-Identifier: MIT
// The table of number bytes given to a running demo (dial, lineview) whose
// number field shows the latest number, read through the accessibility bus.
#pragma once

#include <cidbox_test/atspi.h>
#include <cidbox_test/number_bytes.h>
#include <cidbox_test/process.h>
#include <cidbox_test/program_env.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace cidbox::test {

// One case after the other on line k of the script's box (count 16 or
// more), each given to the poll only once the field shows the one before
// as `prefix(k)` and the case's text: a failure for each case that does not
// show within `patience`.
inline void expectFieldShowsNumberBytes(const AtSpiSession& session, const ProgramEnv& env,
                                        Process& program, const std::string& app,
                                        const std::function<std::string(std::size_t)>& prefix,
                                        std::chrono::milliseconds patience)
{
    // A number "at next" counts from the poll's rounds: wait for the first.
    ASSERT_TRUE(env.log().waitForCount("BX_ReceiveCID", 1, patience)) << program.stderrText();
    const std::vector<NumberBytes>& cases = numberBytes();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::size_t line = k % 16;
        env.appendScript("number " + std::to_string(line) + " " + cases[k].script + " at next\n");
        const std::string want = prefix(line) + cases[k].shownInField();
        EXPECT_TRUE(session.waitForTree(
            app,
            [&](const AccessibleNode& t) {
                return t.find([&](const AccessibleNode& n) { return n.text == want; });
            },
            patience))
            << cases[k].name << "\n"
            << session.dumpJson(app) << program.stderrText();
    }
}

} // namespace cidbox::test
