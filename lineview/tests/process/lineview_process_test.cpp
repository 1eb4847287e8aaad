// SPDX-License-Identifier: MIT
// lineview as users meet it: the real program under a private Xvfb, the
// box library found by the loader (the scripted stand-in, its variants
// lacking one function, or none at all).
#include <cidbox_test/call_log.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/temp_dir.h>
#include <cidbox_test/wait.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace lineview::test {
namespace {

using namespace cidbox::test;

namespace fs = std::filesystem;

const std::string kCaption = "4路主叫号码接收盒演示程序 - VB环境";
const std::string kMessageTitle = "lineview"; // the error message's window
// Each wait ends at its event; a loaded machine with a sanitizer build may
// need this long.
constexpr auto kLong = std::chrono::milliseconds(60000);

fs::path lineviewProgram()
{
    return binDir() / "lineview";
}

// The file the running process has mapped as libcidbox.so.1, or "".
std::string mappedBoxLibrary(int pid)
{
    const std::string maps = readFile("/proc/" + std::to_string(pid) + "/maps");
    std::size_t at = maps.find("/libcidbox.so.1");
    if (at == std::string::npos)
        return "";
    std::size_t begin = maps.rfind(' ', at) + 1;
    std::size_t end = maps.find('\n', at);
    return maps.substr(begin, end - begin);
}

class LineviewProcess : public XvfbTest {
protected:
    // Waits for the error message, checks that nothing more reaches the box
    // while it is up, dismisses it and expects the program to end non-zero.
    void expectBindingErrorAndExit(Process& program, const ProgramEnv& env,
                                   const std::string& missing)
    {
        auto message = findWindow(display(), kMessageTitle, kLong);
        ASSERT_TRUE(message) << "no error message window; stderr: " << program.stderrText();
        EXPECT_TRUE(program.waitForStderr(missing, kLong)) << program.stderrText();
        EXPECT_NE(program.stderrText().find("libcidbox.so.1"), std::string::npos)
            << program.stderrText();

        const std::size_t calls = env.log().calls().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(600)); // three tick periods
        EXPECT_EQ(env.log().calls().size(), calls) << "the box was called while the message was up";
        EXPECT_TRUE(program.running()) << "ended before the message was dismissed";

        ASSERT_TRUE(closeWindow(display(), *message));
        auto status = program.waitExit(kLong);
        ASSERT_TRUE(status) << "still running after the message was dismissed";
        EXPECT_TRUE(status->exited()) << status->describe();
        EXPECT_NE(status->code, 0);
        EXPECT_EQ(env.log().calls().size(), calls);
    }
};

TEST_F(LineviewProcess, CallOrderTicksAndOneFreeOnClose)
{
    ProgramEnv env(display());
    env.writeScript("number 2 13912345678 at 3\n");
    Process program = env.start(lineviewProgram());
    auto form = findWindow(display(), kCaption, kLong);
    ASSERT_TRUE(form) << program.stderrText();

    // A few ticks: GetCount and lines 0 to 3 each time.
    ASSERT_TRUE(env.log().waitForCount("BX_GetCount", 5, kLong)) << env.log().text();
    ASSERT_TRUE(closeWindow(display(), *form));
    auto status = program.waitExit(kLong);
    ASSERT_TRUE(status) << "still running after its window was closed";
    EXPECT_TRUE(status->ok()) << status->describe() << "\n" << program.stderrText();

    const std::vector<Call> calls = env.log().calls();
    ASSERT_GE(calls.size(), 4U);
    EXPECT_EQ(calls[0].function, "BX_Init");
    EXPECT_EQ(calls[1].function, "BX_SetType");
    EXPECT_EQ(calls[1].arg, 4);
    EXPECT_EQ(calls[2].function, "BX_GetCount");
    EXPECT_EQ(countOf(calls, "BX_Free"), 1U);
    EXPECT_EQ(calls.back().function, "BX_Free") << "a call after BX_Free:\n" << env.log().text();

    // Every tick between load and close: GetCount, then lines 0, 1, 2, 3.
    std::vector<int32_t> lines;
    std::vector<int64_t> tickStarts;
    for (std::size_t k = 3; k + 1 < calls.size(); ++k) {
        if (calls[k].function == "BX_GetCount") {
            if (!tickStarts.empty()) {
                EXPECT_EQ(lines, (std::vector<int32_t>{0, 1, 2, 3})) << env.log().text();
            }
            tickStarts.push_back(calls[k].ns);
            lines.clear();
        } else {
            ASSERT_EQ(calls[k].function, "BX_ReceiveCID") << env.log().text();
            lines.push_back(*calls[k].arg);
        }
    }
    // About 200 ms apart; generous bounds for a loaded machine.
    std::vector<int64_t> gaps;
    for (std::size_t k = 1; k < tickStarts.size(); ++k)
        gaps.push_back(tickStarts[k] - tickStarts[k - 1]);
    ASSERT_FALSE(gaps.empty());
    std::sort(gaps.begin(), gaps.end());
    const int64_t median = gaps[gaps.size() / 2];
    EXPECT_GT(median, 120'000'000) << "ticks too fast";
    EXPECT_LT(median, 1'000'000'000) << "ticks too slow";
}

TEST_F(LineviewProcess, FindsTheDriverThroughItsRunpath)
{
    // No LD_LIBRARY_PATH: the loader takes build/lib/libcidbox.so.1 through
    // the program's RUNPATH, in the sanitizer build too.
    ASSERT_TRUE(fs::exists(realLibDir() / "libcidbox.so.1")) << "the driver is not built";
    ProgramEnv env(display());
    env.useLibDir({}).unset("LD_LIBRARY_PATH");
    Process program = env.start(lineviewProgram());
    auto form = findWindow(display(), kCaption, kLong);
    ASSERT_TRUE(form) << program.stderrText();
    EXPECT_EQ(fs::path(mappedBoxLibrary(program.pid())).parent_path(), fs::canonical(realLibDir()));
    ASSERT_TRUE(closeWindow(display(), *form));
    auto status = program.waitExit(kLong);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->ok()) << status->describe() << "\n" << program.stderrText();
}

class MissingFunction : public LineviewProcess,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingFunction, ErrorMessageNamesItAndTheProgramEnds)
{
    const std::string missing = GetParam();
    ProgramEnv env(display());
    env.useLibDir(withoutLibDir(missing));
    Process program = env.start(lineviewProgram());

    const bool atClose = missing == "BX_Free";
    const bool formShown = atClose || missing == "BX_ReceiveCID";
    if (formShown) {
        auto form = findWindow(display(), kCaption, kLong);
        ASSERT_TRUE(form) << program.stderrText();
        if (atClose) {
            ASSERT_TRUE(env.log().waitForCount("BX_GetCount", 3, kLong)) << env.log().text();
            ASSERT_TRUE(closeWindow(display(), *form));
        }
    }
    expectBindingErrorAndExit(program, env, missing);

    // Each function before the missing one was called, nothing after it.
    const std::vector<std::string> order{"BX_Init", "BX_SetType", "BX_GetCount"};
    const std::vector<std::string> before(order.begin(),
                                          std::find(order.begin(), order.end(), missing));
    const std::vector<std::string> functions = env.log().functions();
    if (missing == "BX_ReceiveCID") {
        EXPECT_EQ(functions, (std::vector<std::string>{"BX_Init", "BX_SetType", "BX_GetCount",
                                                       "BX_GetCount"}));
    } else if (atClose) {
        ASSERT_GE(functions.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), functions.begin()))
            << env.log().text();
    } else {
        EXPECT_EQ(functions, before) << env.log().text();
    }
}

INSTANTIATE_TEST_SUITE_P(EachOfTheFive, MissingFunction,
                         ::testing::Values("BX_Init", "BX_SetType", "BX_GetCount", "BX_ReceiveCID",
                                           "BX_Free"));

// A copy of the program with no ../lib beside it, LD_LIBRARY_PATH unset.
struct LoneCopy {
    TempDir dir{"lineview-alone"};
    fs::path program;
    LoneCopy()
    {
        fs::create_directories(dir.path() / "bin");
        program = dir.path() / "bin" / "lineview";
        fs::copy_file(lineviewProgram(), program);
    }
};

TEST_F(LineviewProcess, WithoutTheLibraryTheMessageNamesIt)
{
    LoneCopy copy;
    ProgramEnv env(display());
    env.useLibDir({}).unset("LD_LIBRARY_PATH");
    Process program = env.start(copy.program);
    expectBindingErrorAndExit(program, env, "cannot load libcidbox.so.1");
    EXPECT_FALSE(findWindow(display(), kCaption, std::chrono::milliseconds(0)));
}

// A libcidbox.so.1 planted in the current directory, reached through an
// empty or relative LD_LIBRARY_PATH entry, is never loaded: the program
// takes the one in the absolute folder behind it.
struct PlantCase {
    const char* name;
    const char* entry;   // put before the scripted library's folder
    const char* plantIn; // below the current directory
};

void PrintTo(const PlantCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedLibrary : public LineviewProcess, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedLibrary, IsNotLoaded)
{
    const PlantCase& c = GetParam();
    ProgramEnv env(display());
    TempDir cwd("lineview-cwd");
    const fs::path plantDir = cwd.path() / c.plantIn;
    fs::create_directories(plantDir);
    fs::create_directories(cwd.path() / "sub");
    // The planted copy lacks BX_Init: loading it would show at once.
    fs::copy_file(withoutLibDir("BX_Init") / "libcidbox.so.1", plantDir / "libcidbox.so.1");

    Environment vars = env.environment();
    vars.set("LD_LIBRARY_PATH", std::string(c.entry) + ":" + scriptedLibDir().string());
    ProcessOptions options;
    options.workDir = cwd.path();
    Process program({lineviewProgram().string()}, vars, options);

    auto form = findWindow(display(), kCaption, kLong);
    ASSERT_TRUE(form) << program.stderrText();
    EXPECT_EQ(fs::path(mappedBoxLibrary(program.pid())).parent_path(),
              fs::canonical(scriptedLibDir()));
    EXPECT_EQ(env.log().functions().at(0), "BX_Init");
    ASSERT_TRUE(closeWindow(display(), *form));
    auto status = program.waitExit(kLong);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->ok()) << status->describe() << "\n" << program.stderrText();
}

INSTANTIATE_TEST_SUITE_P(SearchPathEntries, PlantedLibrary,
                         ::testing::Values(PlantCase{"EmptyEntry", "", "."},
                                           PlantCase{"Dot", ".", "."},
                                           PlantCase{"RelativeFolder", "lib", "lib"},
                                           PlantCase{"ParentRelative", "sub/../lib", "lib"}),
                         [](const ::testing::TestParamInfo<PlantCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(LineviewProcess, PlantedLibraryWithoutSearchPathIsNotLoaded)
{
    // No LD_LIBRARY_PATH and no library beside the program: only the
    // current directory holds one, and it must not be taken.
    LoneCopy copy;
    ProgramEnv env(display());
    env.useLibDir({}).unset("LD_LIBRARY_PATH");
    TempDir cwd("lineview-cwd");
    fs::copy_file(scriptedLibDir() / "libcidbox.so.1", cwd.path() / "libcidbox.so.1");
    ProcessOptions options;
    options.workDir = cwd.path();
    Process program({copy.program.string()}, env.environment(), options);
    expectBindingErrorAndExit(program, env, "cannot load libcidbox.so.1");
    EXPECT_EQ(env.log().calls().size(), 0U);
}

// Nothing of the box library is bound when the program starts, and no
// empty RUNPATH entry lets the loader search the current directory.
TEST(LineviewBinary, NoLoadTimeDependencyOnTheLibrary)
{
    TempDir out("readelf");
    Environment vars = Environment::current();
    Process readelf({"/bin/sh", "-c",
                     "readelf -d '" + lineviewProgram().string() + "' > '" +
                         out.file("dynamic").string() + "'"},
                    vars);
    auto status = readelf.waitExit(kLong);
    ASSERT_TRUE(status && status->ok()) << readelf.stderrText();
    const std::string dynamic = out.read("dynamic");
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libcidbox"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("(RPATH)"), std::string::npos) << dynamic;
    const std::size_t runpath = dynamic.find("(RUNPATH)");
    ASSERT_NE(runpath, std::string::npos) << dynamic;
    const std::size_t open = dynamic.find('[', runpath), close = dynamic.find(']', runpath);
    const std::string value = dynamic.substr(open + 1, close - open - 1);
    EXPECT_TRUE(value.find("::") == std::string::npos && !value.starts_with(':') &&
                !value.ends_with(':'))
        << "empty RUNPATH entry: " << value;
}

} // namespace
} // namespace lineview::test
