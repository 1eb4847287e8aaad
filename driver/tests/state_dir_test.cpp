// Where the simulated box lives and who may reach it: the user's runtime
// folder, else a private folder of the user under the temporary folder,
// whose owner and mode are checked.
#include "box_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace cidbox::test;

namespace {

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0xffffffffu;
    return st.st_mode & 07777;
}

class StateDir : public ::testing::Test {
protected:
    std::string fallbackDir() const { return box.tmp + "/cidbox-" + std::to_string(::geteuid()); }
    BoxEnv box;
};

struct RuntimeCase {
    const char* name;
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR
};

class Fallback : public StateDir, public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(Fallback, UsesAPrivateFolderUnderTheTemporaryFolder)
{
    const EnvOverrides env = {{"XDG_RUNTIME_DIR", GetParam().runtime}};
    auto probe = box.probe(env);
    probe->cmd("init");
    ASSERT_EQ(box.cidbox({"sim", "call", "2", "8888"}, env).status, 0);
    EXPECT_EQ(probe->cmd("recv 2"), "4 8888");
    EXPECT_EQ(modeOf(fallbackDir()), 0700u);
    EXPECT_EQ(modeOf(fallbackDir() + "/sim-box"), 0600u);
    EXPECT_EQ(modeOf(box.runtime + "/cidbox"), 0xffffffffu);  // the test's runtime folder is unused
}

INSTANTIATE_TEST_SUITE_P(RuntimeDir, Fallback,
                         ::testing::Values(RuntimeCase{"Unset", std::nullopt},
                                           RuntimeCase{"Empty", std::string()},
                                           RuntimeCase{"Relative", std::string("run")},
                                           RuntimeCase{"Missing", std::string("/nonexistent/run")}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(StateDir, TwoRuntimeFoldersAreTwoBoxes)
{
    const std::string other = box.tree.mkdir("run2");
    auto a = box.probe();
    auto b = box.probe({{"XDG_RUNTIME_DIR", other}});
    a->cmd("init");
    b->cmd("init");
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "1111"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "lines", "2"}, {{"XDG_RUNTIME_DIR", other}}).status, 0);
    EXPECT_EQ(a->drain(), std::vector<std::string>{"0 1111"});
    EXPECT_TRUE(b->drain().empty());
    EXPECT_EQ(a->cmd("count"), "4");
    EXPECT_EQ(b->cmd("count"), "2");
}

struct OpenFolderCase {
    const char* name;
    bool fallback;  // the fallback folder, else the one in the runtime folder
};

class OpenFolder : public StateDir, public ::testing::WithParamInterface<OpenFolderCase> {};

TEST_P(OpenFolder, IsMadePrivateWithAMessage)
{
    const EnvOverrides env = GetParam().fallback ? EnvOverrides{{"XDG_RUNTIME_DIR", std::nullopt}}
                                                 : EnvOverrides{};
    const std::string dir = GetParam().fallback ? fallbackDir() : box.runtime + "/cidbox";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    auto r = box.cidbox({"sim", "call", "0", "1"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("made private (0700)"), std::string::npos) << r.err;
    EXPECT_EQ(modeOf(dir), 0700u);
}

INSTANTIATE_TEST_SUITE_P(Where, OpenFolder,
                         ::testing::Values(OpenFolderCase{"RuntimeFolder", false},
                                           OpenFolderCase{"FallbackFolder", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(StateDir, AnOpenStateFileIsMadePrivate)
{
    ASSERT_EQ(box.cidbox({"sim", "status"}).status, 0);
    ASSERT_EQ(::chmod(box.statePath().c_str(), 0644), 0);
    auto probe = box.probe();
    probe->cmd("init");
    EXPECT_EQ(modeOf(box.statePath()), 0600u);
    EXPECT_NE(probe->stderrText().find("made private (0600)"), std::string::npos) << probe->stderrText();
}

// A folder that is not the user's own private one is refused: the library
// answers as a missing box, the command fails, and nothing is written there.
class Refused : public StateDir {
protected:
    void expectRefused(const std::string& why, const EnvOverrides& env = {})
    {
        auto probe = box.probe(env);
        EXPECT_EQ(probe->cmd("init"), "0");
        EXPECT_EQ(probe->cmd("count"), "1");
        EXPECT_EQ(probe->cmd("recv 0"), "-1");
        EXPECT_EQ(occurrences(probe->stderrText(), why), 1u) << probe->stderrText();
        EXPECT_NE(probe->stderrText().find("the simulated box is missing"), std::string::npos);
        auto r = box.cidbox({"sim", "call", "0", "1"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
};

TEST_F(Refused, ASymbolicLinkAsTheFolder)
{
    const std::string target = box.tree.mkdir("elsewhere");
    ASSERT_EQ(::symlink(target.c_str(), fallbackDir().c_str()), 0);
    expectRefused("symbolic link", {{"XDG_RUNTIME_DIR", std::nullopt}});
    EXPECT_EQ(modeOf(target + "/sim-box"), 0xffffffffu);
}

TEST_F(Refused, ASymbolicLinkAsTheStateFile)
{
    ASSERT_EQ(::mkdir((box.runtime + "/cidbox").c_str(), 0700), 0);
    const std::string target = box.tmp + "/target";
    writeFile(target, "keep me");
    ASSERT_EQ(::symlink(target.c_str(), box.statePath().c_str()), 0);
    expectRefused("symbolic link");
    EXPECT_EQ(readFile(target), "keep me");
}

TEST_F(Refused, AFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user";
    ASSERT_EQ(::mkdir(fallbackDir().c_str(), 0700), 0);
    ASSERT_EQ(::chown(fallbackDir().c_str(), 65534, 65534), 0);
    expectRefused("belongs to another user", {{"XDG_RUNTIME_DIR", std::nullopt}});
    EXPECT_EQ(modeOf(fallbackDir() + "/sim-box"), 0xffffffffu);
}

TEST_F(Refused, AStateFileOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    ASSERT_EQ(box.cidbox({"sim", "status"}).status, 0);
    ASSERT_EQ(::chown(box.statePath().c_str(), 65534, 65534), 0);
    expectRefused("belongs to another user");
}

} // namespace
