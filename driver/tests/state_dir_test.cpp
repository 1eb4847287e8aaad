// SPDX-License-Identifier: MIT
// Where the simulated box lives and who may reach it: the user's runtime
// folder, else a private folder of the user under a temporary folder of
// the user's own, else under the home folder; never a folder another user
// may write in or owns. Owner and mode are checked.
#include "box_fixture.h"
#include "root_fixtures.h"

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
    std::optional<std::string> runtime; // XDG_RUNTIME_DIR
};

class Fallback : public StateDir, public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(Fallback, UsesAPrivateFolderUnderTheTemporaryFolder)
{
    const EnvOverrides env = {{"XDG_RUNTIME_DIR", GetParam().runtime}};
    auto probe = box.probe(env);
    probe->ask("init");
    ASSERT_EQ(box.cidbox({"sim", "call", "2", "8888"}, env).status, 0);
    EXPECT_EQ(probe->ask("recv 2"), "4 8888\\x00");
    EXPECT_EQ(modeOf(fallbackDir()), 0700u);
    EXPECT_EQ(modeOf(fallbackDir() + "/sim-box"), 0600u);
    EXPECT_EQ(modeOf(box.runtime + "/cidbox"), 0xffffffffu); // the test's runtime folder is unused
}

INSTANTIATE_TEST_SUITE_P(RuntimeDir, Fallback,
                         ::testing::Values(RuntimeCase{"Unset", std::nullopt},
                                           RuntimeCase{"Empty", std::string()},
                                           RuntimeCase{"Relative", std::string("run")},
                                           RuntimeCase{"Missing", std::string("/nonexistent/run")}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(StateDir, TwoRuntimeFoldersAreTwoBoxes)
{
    const std::string other = box.tree.makeDir("run2");
    auto a = box.probe();
    auto b = box.probe({{"XDG_RUNTIME_DIR", other}});
    a->ask("init");
    b->ask("init");
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "1111"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "lines", "2"}, {{"XDG_RUNTIME_DIR", other}}).status, 0);
    EXPECT_EQ(a->drain(), std::vector<std::string>{"0 1111"});
    EXPECT_TRUE(b->drain().empty());
    EXPECT_EQ(a->ask("count"), "4");
    EXPECT_EQ(b->ask("count"), "2");
}

struct OpenFolderCase {
    const char* name;
    bool fallback; // the fallback folder, else the one in the runtime folder
};

class OpenFolder : public StateDir, public ::testing::WithParamInterface<OpenFolderCase> {};

TEST_P(OpenFolder, IsMadePrivateWithAMessage)
{
    const EnvOverrides env =
        GetParam().fallback ? EnvOverrides{{"XDG_RUNTIME_DIR", std::nullopt}} : EnvOverrides{};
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

// A folder that is not the user's own private one is refused: the library
// answers as a missing box, the command fails, and nothing is written there.
class Refused : public StateDir {
protected:
    void expectRefused(const std::string& why, const EnvOverrides& env = {})
    {
        auto probe = box.probe(env);
        EXPECT_EQ(probe->ask("init"), "0");
        EXPECT_EQ(probe->ask("count"), "1");
        EXPECT_EQ(probe->ask("recv 0"), "-1");
        EXPECT_EQ(occurrences(probe->stderrText(), why), 1u) << probe->stderrText();
        EXPECT_NE(probe->stderrText().find("the simulated box is missing"), std::string::npos);
        auto r = box.cidbox({"sim", "call", "0", "1"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
};

TEST_F(Refused, ASymbolicLinkAsTheFolder)
{
    const std::string target = box.tree.makeDir("elsewhere");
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

// ---- folders another user could take over or deny ---------------------------

struct SharedTmpCase {
    const char* name;
    // What another user put under the shared temporary folder first.
    enum { Nothing, FolderOfAnotherUser, SymbolicLink } planted;
};

class SharedTemporaryFolder : public StateDir,
                              public ::testing::WithParamInterface<SharedTmpCase> {};

// With no runtime folder, a shared temporary folder such as /tmp is not
// used at all: whatever another user made there first neither denies the
// box nor takes it over. The box is kept in the home folder.
TEST_P(SharedTemporaryFolder, IsNotUsedWhateverWasMadeThereFirst)
{
    const std::string shared = box.tree.makeDir("shared", 01777);
    const std::string name = shared + "/cidbox-" + std::to_string(::geteuid());
    const std::string elsewhere = box.tree.makeDir("elsewhere", 0777);
    std::unique_ptr<OtherUser> other;
    switch (GetParam().planted) {
    case SharedTmpCase::Nothing:
        break;
    case SharedTmpCase::FolderOfAnotherUser:
        if (!(other = OtherUser::make()))
            GTEST_SKIP() << "needs root to make a throwaway user";
        ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
        ASSERT_EQ(::chown(name.c_str(), other->uid, other->gid), 0);
        break;
    case SharedTmpCase::SymbolicLink:
        ASSERT_EQ(::symlink(elsewhere.c_str(), name.c_str()), 0);
        break;
    }
    const EnvOverrides env = {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", shared}};
    auto probe = box.probe(env);
    probe->ask("init");
    auto r = box.cidbox({"sim", "call", "1", "2468"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe->ask("recv 1"), "4 2468\\x00");
    EXPECT_EQ(modeOf(box.home + "/.cache/cidbox"), 0700u);
    EXPECT_EQ(modeOf(box.home + "/.cache/cidbox/sim-box"), 0600u);
    EXPECT_EQ(modeOf(elsewhere + "/sim-box"), 0xffffffffu);
    EXPECT_EQ(modeOf(name + "/sim-box"), 0xffffffffu);
    if (GetParam().planted == SharedTmpCase::Nothing) {
        EXPECT_EQ(modeOf(name), 0xffffffffu) << "nothing may be made in a shared folder";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Planted, SharedTemporaryFolder,
    ::testing::Values(SharedTmpCase{"Nothing", SharedTmpCase::Nothing},
                      SharedTmpCase{"FolderOfAnotherUser", SharedTmpCase::FolderOfAnotherUser},
                      SharedTmpCase{"SymbolicLink", SharedTmpCase::SymbolicLink}),
    [](const auto& p) { return std::string(p.param.name); });

struct RuntimeNotOursCase {
    const char* name;
    bool otherOwner; // root only: the runtime folder of another user (sudo -E)
    unsigned mode;
    const char* says;
};

class RuntimeFolderNotOurs : public StateDir,
                             public ::testing::WithParamInterface<RuntimeNotOursCase> {};

// No state is made in a runtime folder the caller does not own, or one
// others may write in; the box is kept in the caller's own fallback.
TEST_P(RuntimeFolderNotOurs, GetsNoStateOfTheCaller)
{
    const std::string runtime = box.tree.makeDir("their-run", GetParam().mode);
    std::unique_ptr<OtherUser> other;
    if (GetParam().otherOwner) {
        if (!(other = OtherUser::make()))
            GTEST_SKIP() << "needs root to make a throwaway user";
        ASSERT_EQ(::chown(runtime.c_str(), other->uid, other->gid), 0);
        ASSERT_EQ(::chmod(box.tree.path().c_str(), 0755), 0); // so the user reaches its folder
    }
    const EnvOverrides env = {{"XDG_RUNTIME_DIR", runtime}};
    auto r = box.cidbox({"sim", "call", "0", "1357"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(modeOf(runtime + "/cidbox"), 0xffffffffu) << "state made in a folder not ours";
    EXPECT_EQ(modeOf(fallbackDir() + "/sim-box"), 0600u);
    auto probe = box.probe(env);
    probe->ask("init");
    ASSERT_EQ(box.cidbox({"sim", "call", "3", "97531"}, env).status, 0);
    EXPECT_EQ(probe->ask("recv 3"), "5 97531\\x00");
    if (other) {
        // The owner's own box is untouched and works.
        auto mine =
            run(other->as({other->reachable(kCliPath, kLibPath), "sim", "call", "2", "8080"}),
                Environment::current().set("XDG_RUNTIME_DIR", runtime).unset("CIDBOX_DEVICE"));
        EXPECT_EQ(mine.status, 0) << mine.err;
        struct stat st {};
        ASSERT_EQ(::stat((runtime + "/cidbox/sim-box").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, other->uid);
        EXPECT_EQ(probe->ask("recv 2"), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, RuntimeFolderNotOurs,
                         ::testing::Values(RuntimeNotOursCase{"WritableByOthers", false, 0777,
                                                              "may be written by other users"},
                                           RuntimeNotOursCase{"OfAnotherUser", true, 0700,
                                                              "belongs to another user"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Another user pointed at this user's folders reaches nothing of its box.
TEST_F(StateDir, AnotherUserCannotReachTheBox)
{
    auto other = OtherUser::make();
    if (!other)
        GTEST_SKIP() << "needs root to make a throwaway user";
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "111"}).status, 0);
    const std::string before = readFile(box.statePath());
    ASSERT_EQ(::chmod(box.tree.path().c_str(), 0755), 0);
    auto r = run(other->as({other->reachable(kCliPath, kLibPath), "sim", "call", "0", "666"}),
                 box.env());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(readFile(box.statePath()), before);
    auto probe = box.probe();
    probe->ask("init");
    EXPECT_EQ(probe->ask("count"), "4");
    EXPECT_EQ(probe->ask("recv 0"), "0");
}

} // namespace
