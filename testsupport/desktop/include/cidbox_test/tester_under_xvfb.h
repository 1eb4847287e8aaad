// SPDX-License-Identifier: MIT
// Test, the kit's test tool, as a user runs it on a real box: our
// libcidbox.so.1 with a device setting, its own Xvfb and program
// environment, its message list read from outside through the
// accessibility bus. For the tests of each backend with Test on top.
#pragma once

#include <cidbox_test/atspi.h>
#include <cidbox_test/process.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/xvfb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cidbox::test {

class TesterUnderXvfb : public XvfbTest {
protected:
    // Skips when Xvfb or AT-SPI is missing.
    void SetUp() override;
    void TearDown() override;

    // Its environment (our driver, no device yet): add files or variables
    // before starting it.
    ProgramEnv& env() { return *env_; }
    // Starts build/bin/Test with CIDBOX_DEVICE=`device`.
    Process& startTest(const std::string& device);
    Process& test() { return *test_; }
    AtSpiSession& session() { return *session_; }

    // The message list's tree once it holds an item with each of `items`
    // as its whole text (e.g. "线0:来电号码:02188886666"); nullopt after
    // `timeout`.
    std::optional<AccessibleNode> waitForItems(const std::vector<std::string>& items,
                                               std::chrono::milliseconds timeout);
    // Until the list reports a box error on `line`.
    bool waitForBoxError(int line, std::chrono::milliseconds timeout);
    // Test's tree and its standard error, for a failure message.
    std::string whatTestShows();

private:
    std::unique_ptr<ProgramEnv> env_;
    std::unique_ptr<AtSpiSession> session_;
    std::optional<Process> test_;
};

// The list items of `tree` that are messages about the lines ("线...").
std::vector<const AccessibleNode*> lineItems(const AccessibleNode& tree);

} // namespace cidbox::test
