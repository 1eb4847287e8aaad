// SPDX-License-Identifier: MIT
#include <cidbox_test/paths.h>
#include <cidbox_test/tester_under_xvfb.h>

#include <stdexcept>

namespace cidbox::test {

namespace {

// Test's accessible application name.
constexpr const char* kApp = "Test";

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// The pointers lead into `tree`, which must outlive the result.
std::vector<const AccessibleNode*> lineItems(const AccessibleNode& tree)
{
    return tree.findAll(
        [](const AccessibleNode& n) { return n.role == "list item" && startsWith(n.name, "线"); });
}

void TesterUnderXvfb::SetUp()
{
    XvfbTest::SetUp();
    // A skip in the base only returns from the base's SetUp(). Going on would call display() with
    // no server behind it.
    if (IsSkipped())
        return;
    CIDBOX_REQUIRE_ATSPI();
    env_ = std::make_unique<ProgramEnv>(display());
    env_->useLibDir(realLibDir());
    session_ = std::make_unique<AtSpiSession>();
}

void TesterUnderXvfb::TearDown()
{
    // GoogleTest calls TearDown() after a skipped SetUp() too; resetting an empty member does
    // nothing.
    test_.reset(); // before its bus and its display
    session_.reset();
    env_.reset();
    XvfbTest::TearDown();
}

Process& TesterUnderXvfb::startTest(const std::string& device)
{
    // Only TearDown() clears test_, so each test can start the program once.
    if (test_)
        throw std::logic_error("Test runs already");
    // Must come before start(), which hands the environment to the new process.
    env_->set("CIDBOX_DEVICE", device);
    test_.emplace(session_->start(*env_, binDir() / "Test"));
    return *test_;
}

std::optional<AccessibleNode> TesterUnderXvfb::waitForItems(const std::vector<std::string>& items,
                                                            std::chrono::milliseconds timeout)
{
    return session_->waitForTree(
        kApp,
        [&](const AccessibleNode& tree) {
            // All items must be in the same tree; their order and other items don't matter, and an
            // empty list accepts the first tree.
            for (const auto& item : items)
                if (tree.findByName(item, "list item") == nullptr)
                    return false;
            return true;
        },
        timeout);
}

bool TesterUnderXvfb::waitForBoxError(int line, std::chrono::milliseconds timeout)
{
    const std::string prefix = "线" + std::to_string(line) + "CID:系统错误";
    return session_
        ->waitForTree(
            kApp,
            [&](const AccessibleNode& tree) {
                for (const AccessibleNode* item : lineItems(tree))
                    if (startsWith(item->name, prefix))
                        return true;
                return false;
            },
            timeout)
        .has_value();
}

std::string TesterUnderXvfb::whatTestShows()
{
    std::string text = session_->dumpJson(kApp);
    if (test_)
        text += "\n" + test_->stderrText();
    return text;
}

} // namespace cidbox::test
