// SPDX-License-Identifier: MIT
// dial with the real driver's simulated box, read through the accessibility
// bus: the numbers placed with `cidbox sim call` and the box-error text
// after `cidbox sim unplug` reach the number field.
#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace cidbox::test;
using namespace std::chrono_literals;

// How long an awaited window, text, call or exit may take: each wait ends at
// its event, and a loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;

// Qt names the accessible application after the application name.
const std::string kApp = "Dial";

class DialSimTest : public XvfbTest {
protected:
    void SetUp() override
    {
        CIDBOX_REQUIRE_ATSPI();
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        env.emplace(display());
        env->useLibDir(realLibDir()).set("CIDBOX_DEVICE", "sim");
    }

    // Runs the cidbox command against this test's simulated box.
    void cidbox(std::vector<std::string> args)
    {
        Process command = env->start(binDir() / "cidbox", std::move(args));
        const auto status = command.waitExit(kPatience);
        ASSERT_TRUE(status && status->ok()) << command.stderrText();
    }

    // Waits until the number field shows `text`.
    bool fieldShows(const AtSpiSession& session, const std::string& text)
    {
        return session
            .waitForTree(
                kApp,
                [&](const AccessibleNode& tree) {
                    return tree.find([&](const AccessibleNode& n) {
                        return n.text && *n.text == text;
                    }) != nullptr;
                },
                kPatience)
            .has_value();
    }

    std::optional<ProgramEnv> env;
};

TEST_F(DialSimTest, ShowsCallsAndTheUnpluggedBox)
{
    cidbox({"sim", "lines", "16"});
    AtSpiSession session;
    Process dial = session.start(*env, binDir() / "dial");

    const auto tree = session.waitForTree(
        kApp, [](const AccessibleNode& t) { return t.findByName("共16线", "label") != nullptr; },
        kPatience);
    ASSERT_TRUE(tree) << session.dumpJson(kApp) << dial.stderrText();
    EXPECT_TRUE(tree->findByName("来电显示", "label"));

    cidbox({"sim", "call", "12", "02087654321"});
    EXPECT_TRUE(fieldShows(session, "线12:02087654321")) << session.dumpJson(kApp);

    cidbox({"sim", "unplug"});
    EXPECT_TRUE(fieldShows(session, "检查4路主叫号码接收盒是否安装!")) << session.dumpJson(kApp);

    cidbox({"sim", "plug"});
    cidbox({"sim", "call", "3", "13800138000"});
    EXPECT_TRUE(fieldShows(session, "线3:13800138000")) << session.dumpJson(kApp);
    EXPECT_TRUE(dial.running());
}

} // namespace
