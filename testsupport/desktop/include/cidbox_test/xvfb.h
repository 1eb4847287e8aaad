// SPDX-License-Identifier: MIT
// A private X server for one test: Xvfb on a free display number chosen by
// the server itself (-displayfd), no TCP, stopped in the destructor.
#pragma once

#include <cidbox_test/process.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace cidbox::test {

class Xvfb {
public:
    static bool available(); // is the Xvfb program installed?

    // Starts -screen 0 <screen> and waits until it takes connections.
    // Throws std::runtime_error when it cannot start.
    explicit Xvfb(const std::string& screen = "1280x1024x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; } // ":N"
    Process& process() { return *server_; }

private:
    std::optional<Process> server_;
    std::string display_;
};

// Fixture base: every test gets its own Xvfb; the test is skipped with a
// clear message when Xvfb is not installed.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& display() const { return xvfb_->display(); }
    Xvfb& xvfb() { return *xvfb_; }

private:
    std::unique_ptr<Xvfb> xvfb_;
};

// For suites that cannot derive from XvfbTest: call at the top of a test.
// Skips when Xvfb is missing, else returns a started server.
#define CIDBOX_REQUIRE_XVFB()                                               \
    do {                                                                    \
        if (!::cidbox::test::Xvfb::available())                             \
            GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)"; \
    } while (0)

} // namespace cidbox::test
