// SPDX-License-Identifier: MIT
// lineview's window read through the accessibility bus, as a screen reader
// does: the numbers and the box error of the real driver's simulated box,
// numbers in GB2312 under every locale, and the text of the error
// message for a missing function.
#include <cidbox_test/atspi.h>
#include <cidbox_test/call_log.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <optional>
#include <string>
#include <vector>

namespace lineview::test {
namespace {

using namespace cidbox::test;

using namespace std::chrono_literals;

const std::string kApp = "lineview"; // Qt names the application after the program
// How long an awaited window, text or exit may take: each wait ends at its
// event, and a loaded machine with a sanitizer build may need this long.
constexpr auto kPatience = 60s;
const std::string kCaption = "4路主叫号码接收盒演示程序 - VB环境";

bool localeAvailable(const char* name)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool ok = std::setlocale(LC_ALL, name) != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    return ok;
}

class LineviewAtSpi : public XvfbTest {
protected:
    void SetUp() override
    {
        CIDBOX_REQUIRE_ATSPI();
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        env.emplace(display());
    }

    void cidbox(std::vector<std::string> args)
    {
        Process command = env->start(binDir() / "cidbox", std::move(args));
        const auto status = command.waitExit(kPatience);
        ASSERT_TRUE(status && status->ok()) << command.stderrText();
    }

    // Waits until some node of the application satisfies `match`.
    bool shows(const std::function<bool(const AccessibleNode&)>& match)
    {
        return session
            ->waitForTree(
                kApp, [&](const AccessibleNode& tree) { return tree.find(match); }, kPatience)
            .has_value();
    }

    bool text2Shows(const std::string& text)
    {
        return shows([&](const AccessibleNode& n) { return n.text && *n.text == text; });
    }

    void closeForm(Process& program, bool expectOk)
    {
        auto form = findWindow(display(), kCaption, kPatience);
        ASSERT_TRUE(form);
        ASSERT_TRUE(closeWindow(display(), *form));
        if (!expectOk)
            return;
        auto status = program.waitExit(kPatience);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->ok()) << status->describe() << "\n" << program.stderrText();
    }

    std::optional<ProgramEnv> env;
    std::optional<AtSpiSession> session{std::in_place};
};

TEST_F(LineviewAtSpi, SimulatedBoxCallsAndUnplug)
{
    env->useLibDir(realLibDir()).set("CIDBOX_DEVICE", "sim");
    Process program = session->start(*env, binDir() / "lineview");
    ASSERT_TRUE(shows([](const AccessibleNode& n) {
        return n.role == "label" && n.name == "共 4线";
    })) << session->dumpJson(kApp)
        << program.stderrText();

    cidbox({"sim", "call", "2", "13912345678"});
    EXPECT_TRUE(text2Shows("线 2:13912345678")) << session->dumpJson(kApp);

    cidbox({"sim", "unplug"});
    EXPECT_TRUE(text2Shows("4路主叫号码接收盒是否安装!")) << session->dumpJson(kApp);

    cidbox({"sim", "plug"});
    cidbox({"sim", "call", "0", "110"});
    EXPECT_TRUE(text2Shows("线 0:110")) << session->dumpJson(kApp);
    closeForm(program, true);
}

// The box's bytes are GB2312 under every locale.
class LineviewLocale : public LineviewAtSpi, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineviewLocale, Gb2312NumberShownWhole)
{
    if (!localeAvailable(GetParam()))
        GTEST_SKIP() << "locale " << GetParam() << " is not generated (scripts/setup-debian.sh)";
    env->setLocale(GetParam());
    env->writeScript("number 1 \\xB2\\xE2\\xCA\\xD4123 at 3\n");
    Process program = session->start(*env, binDir() / "lineview");
    EXPECT_TRUE(text2Shows("线 1:测试123")) << session->dumpJson(kApp) << program.stderrText();
    EXPECT_TRUE(shows([](const AccessibleNode& n) { return n.name == "来电号码"; }));
    closeForm(program, true);
}

INSTANTIATE_TEST_SUITE_P(Locales, LineviewLocale,
                         ::testing::Values("zh_CN.GB2312", "zh_CN.UTF-8", "en_US.UTF-8",
                                           "de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return localeTestName(p.param);
                         });

TEST_F(LineviewAtSpi, DriverWritingPastSixteenBytes)
{
    // A broken driver writes 40 bytes and no zero: the form shows its 16
    // bytes and goes on; a later number ends at its zero again.
    std::string hex;
    for (int k = 0; k < 40; ++k)
        hex += "41";
    env->writeScript("raw 0 40 " + hex + " at 3\n");
    Process program = session->start(*env, binDir() / "lineview");
    EXPECT_TRUE(text2Shows("线 0:" + std::string(16, 'A')))
        << session->dumpJson(kApp) << program.stderrText();
    // The next number only once the first has been seen: a reading of the
    // tree can take longer than a few 200 ms ticks on a loaded machine.
    env->appendScript("number 0 12 at next\n");
    EXPECT_TRUE(text2Shows("线 0:12")) << session->dumpJson(kApp);
    closeForm(program, true);
}

TEST_F(LineviewAtSpi, ErrorMessageNamesTheMissingFunction)
{
    env->useLibDir(withoutLibDir("BX_Free"));
    Process program = session->start(*env, binDir() / "lineview");
    ASSERT_TRUE(findWindow(display(), kCaption, kPatience)) << program.stderrText();
    closeForm(program, false);

    EXPECT_TRUE(shows([](const AccessibleNode& n) {
        return n.name.find("BX_Free") != std::string::npos &&
               n.name.find("libcidbox.so.1") != std::string::npos;
    })) << session->dumpJson(kApp);
    auto message = findWindow(display(), "lineview", kPatience);
    ASSERT_TRUE(message);
    ASSERT_TRUE(closeWindow(display(), *message));
    auto status = program.waitExit(kPatience);
    ASSERT_TRUE(status) << "still running after the message was dismissed";
    EXPECT_TRUE(status->exited() && status->code != 0) << status->describe();
    EXPECT_EQ(env->log().count("BX_Free"), 0U); // the variant has none to log
}

} // namespace
} // namespace lineview::test
