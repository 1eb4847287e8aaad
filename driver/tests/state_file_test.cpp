// SPDX-License-Identifier: MIT
// The simulated box's state file under attack: opened by others before it
// was private, planted as a hard link, on a full file system, cut short or
// filled with random bytes while programs poll it, and read while a
// process that ignores the lock writes nonsense into it. No program may
// crash, reach another user's box, or be given a number never placed.
#include "box_fixture.h"
#include "root_fixtures.h"

#include "core/unique_fd.h"
#include "sim/sim_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace cidbox::test;

namespace {

using Clock = std::chrono::steady_clock;

// Tells a helper thread to stop when the test leaves early (a failed
// assertion); declared after the thread, so it runs before the join.
struct StopOnExit {
    std::atomic<bool>& running;
    ~StopOnExit() { running = false; }
};

struct stat statOf(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// Asks until the answer comes, for at most `seconds`.
bool answersWithin(DlopenProbe& p, const std::string& cmd, const std::string& want,
                   int seconds = 20)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (p.ask(cmd) == want)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ---- a file that was not private is replaced, not repaired ----------------

struct NotPrivateCase {
    const char* name;
    unsigned mode;
    bool otherOwner; // root only: the file belongs to a throwaway user
    const char* says;
};

class NotPrivate : public ::testing::TestWithParam<NotPrivateCase> {
protected:
    BoxEnv box;
};

// Whoever opened the file while it was open keeps that descriptor: the
// library puts a new file in its place, and the old one reaches no one.
TEST_P(NotPrivate, IsReplacedSoOldDescriptorsReachNoOne)
{
    std::unique_ptr<OtherUser> other;
    if (GetParam().otherOwner && !(other = OtherUser::make()))
        GTEST_SKIP() << "needs root to make a throwaway user";
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "111"}).status, 0);
    ASSERT_EQ(::chmod(box.statePath().c_str(), GetParam().mode), 0);
    if (other) {
        ASSERT_EQ(::chown(box.statePath().c_str(), other->uid, other->gid), 0);
    }
    const int old =
        ::open(box.statePath().c_str(), O_RDWR | O_CLOEXEC); // the other user's descriptor
    ASSERT_GE(old, 0);

    auto probe = box.probe();
    EXPECT_EQ(probe->ask("init"), "0");
    EXPECT_NE(probe->stderrText().find(GetParam().says), std::string::npos) << probe->stderrText();
    EXPECT_NE(probe->stderrText().find("replaced by a new private file"), std::string::npos);
    const struct stat now = statOf(box.statePath());
    EXPECT_EQ(now.st_mode & 07777, 0600u);
    EXPECT_EQ(now.st_uid, ::geteuid());
    struct stat oldSt {};
    ASSERT_EQ(::fstat(old, &oldSt), 0);
    EXPECT_EQ(oldSt.st_nlink, 0u) << "the old file must be a file no one uses";

    ASSERT_EQ(box.cidbox({"sim", "call", "1", "5551234"}).status, 0);
    EXPECT_EQ(probe->ask("recv 1"), "7 5551234\\x00");
    std::string oldBytes(cidbox::sim::kFileSize, '\0');
    ASSERT_GT(::pread(old, oldBytes.data(), oldBytes.size(), 0), 0);
    EXPECT_EQ(oldBytes.find("5551234"), std::string::npos) << "a call reached the old descriptor";
    // What the old descriptor writes reaches no program either.
    ASSERT_EQ(::pwrite(old, std::string(cidbox::sim::kFileSize, '\x33').data(),
                       cidbox::sim::kFileSize, 0),
              static_cast<ssize_t>(cidbox::sim::kFileSize));
    EXPECT_EQ(probe->ask("recv 1"), "0");
    EXPECT_EQ(probe->ask("count"), "4");
    ::close(old);
}

INSTANTIATE_TEST_SUITE_P(Files, NotPrivate,
                         ::testing::Values(NotPrivateCase{"OpenToEveryone", 0666, false,
                                                          "was open to other users (mode 0666)"},
                                           NotPrivateCase{"ReadableByTheGroup", 0640, false,
                                                          "was open to other users (mode 0640)"},
                                           NotPrivateCase{"OfAnotherUser", 0600, true,
                                                          "belonged to another user"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a second name is refused ----------------------------------------------

struct LinkCase {
    const char* name;
    bool boxFirst; // the box's own file gets a second name, else another file is planted
};

class HardLink : public ::testing::TestWithParam<LinkCase> {
protected:
    BoxEnv box;
};

TEST_P(HardLink, IsRefusedAndTheOtherFileIsKept)
{
    const std::string other = box.tmp + "/precious";
    if (GetParam().boxFirst) {
        ASSERT_EQ(box.cidbox({"sim", "status"}).status, 0);
        ASSERT_EQ(::link(box.statePath().c_str(), other.c_str()), 0);
    } else {
        writeFile(other, "the user's own file\n");
        ASSERT_EQ(::mkdir((box.runtime + "/cidbox").c_str(), 0700), 0);
        ASSERT_EQ(::link(other.c_str(), box.statePath().c_str()), 0);
    }
    const std::string before = readFile(other);

    auto probe = box.probe();
    EXPECT_EQ(probe->ask("init"), "0");
    EXPECT_EQ(probe->ask("count"), "1");
    EXPECT_EQ(probe->ask("recv 0"), "-1");
    EXPECT_EQ(occurrences(probe->stderrText(), "has 2 names (hard links); refusing to use it"), 1u)
        << probe->stderrText();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"sim", "call", "0", "123"}, {"sim", "lines", "2"}, {"sim", "status"}}) {
        auto r = box.cidbox(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_NE(r.err.find("hard links"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(other), before);
}

INSTANTIATE_TEST_SUITE_P(Links, HardLink,
                         ::testing::Values(LinkCase{"PlantedOverAnotherFile", false},
                                           LinkCase{"SecondNameOfTheBox", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- half-made state files of killed makers ---------------------------------

struct LeftoverCase {
    const char* name;
    const char* file; // in the state folder
    int ageSeconds;   // since it was last written
    bool makerRuns;   // a live process holds its lock, as its maker does
    bool otherOwner;  // root only: it belongs to a throwaway user
    bool symlink;     // a symbolic link to a file of the user's
    bool removed;
};

const LeftoverCase kLeftovers[] = {
    {"OldAndUnlocked", "sim-box.new-00000000deadbeef", 3600, false, false, false, true},
    {"OldAndUnlockedEmpty", "sim-box.new-1", 120, false, false, false, true},
    {"BeingMadeNow", "sim-box.new-00000000cafe0001", 0, false, false, false, false},
    {"OldButItsMakerRuns", "sim-box.new-00000000cafe0002", 3600, true, false, false, false},
    {"OldButAnotherUsers", "sim-box.new-00000000cafe0003", 3600, false, true, false, false},
    {"OldSymbolicLink", "sim-box.new-00000000cafe0004", 3600, false, false, true, false},
    {"OldFileOfAnotherName", "sim-box.old", 3600, false, false, false, false},
};

class Leftover : public ::testing::TestWithParam<LeftoverCase> {
protected:
    BoxEnv box;
};

// A process killed between making a state file and renaming it into place
// leaves the half-made file; the next one to make a state file removes it,
// and nothing a live maker or another user still owns.
TEST_P(Leftover, IsRemovedAtTheNextCreateOnlyWhenStale)
{
    const LeftoverCase& c = GetParam();
    std::unique_ptr<OtherUser> other;
    if (c.otherOwner && !(other = OtherUser::make()))
        GTEST_SKIP() << "needs root to make a throwaway user";
    const std::string dir = box.runtime + "/cidbox";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string path = dir + "/" + c.file;
    const std::string target = box.tmp + "/precious";
    writeFile(target, "the user's own file\n");
    if (c.symlink) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    } else {
        writeFile(path, std::string(4096, 'x'));
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    if (other) {
        ASSERT_EQ(::lchown(path.c_str(), other->uid, other->gid), 0);
    }
    timespec when[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &when[0]);
    when[0].tv_sec -= c.ageSeconds;
    when[1] = when[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0);
    cidbox::UniqueFd holder;
    if (c.makerRuns) {
        holder.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(holder);
        ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    }

    auto r = box.cidbox({"sim", "call", "0", "123"}); // makes the state file
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st) != 0, c.removed) << c.file;
    EXPECT_EQ(readFile(target), "the user's own file\n");
    // The box made beside it works, and no other half-made file is left.
    EXPECT_EQ(statOf(box.statePath()).st_nlink, 1u);
    auto probe = box.probe();
    EXPECT_EQ(probe->ask("init"), "0");
    ASSERT_EQ(box.cidbox({"sim", "call", "1", "456"}).status, 0);
    EXPECT_EQ(probe->ask("recv 1"), "3 456\\x00");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = {"sim-box"};
    if (!c.removed)
        want.emplace_back(c.file);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
}

INSTANTIATE_TEST_SUITE_P(Files, Leftover, ::testing::ValuesIn(kLeftovers),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a full file system ------------------------------------------------------

struct FullCase {
    const char* name;
    bool sparseFileLeft; // a state file of full length but no blocks, as older versions made
};

class FullFileSystem : public ::testing::TestWithParam<FullCase> {
protected:
    BoxEnv box;
};

TEST_P(FullFileSystem, GivesAMissingBoxWithOneMessageAndNoCrash)
{
    const std::string full = box.tree.makeDir("full");
    auto fs = SmallTmpfs::mount(full, 64);
    if (!fs)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    if (GetParam().sparseFileLeft) {
        ASSERT_EQ(::mkdir((full + "/cidbox").c_str(), 0700), 0);
        const int fd = ::open((full + "/cidbox/sim-box").c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, cidbox::sim::kFileSize), 0);
        ::close(fd);
    }
    fs->fill();
    const EnvOverrides env = {{"XDG_RUNTIME_DIR", full}};

    auto probe = box.probe(env);
    EXPECT_EQ(probe->ask("init"), "0");
    EXPECT_EQ(probe->ask("count"), "1");
    EXPECT_EQ(probe->ask("recv 0"), "-1");
    EXPECT_EQ(occurrences(probe->stderrText(), "there is no room for the state file"), 1u)
        << probe->stderrText();

    struct Command {
        std::vector<std::string> args;
        int status;
    };
    const Command commands[] = {
        {{"sim", "call", "0", "123"}, 1},
        {{"sim", "status"}, 1},
        {{"sim", "lines", "2"}, 1},
        {{"sim", "unplug"}, 1},
        {{"sim", "plug"}, 1},
        {{"status"}, 1},
        {{"sim", "demo", "--count", "1", "--interval", "0.01"}, 1},
        {{"monitor", "--seconds", "0.3"}, 0},
    };
    for (const auto& c : commands) {
        auto r = box.cidbox(c.args, env);
        std::string what;
        for (const auto& a : c.args)
            what += a + " ";
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        EXPECT_NE((r.err + r.out).find("there is no room for the state file"), std::string::npos)
            << what << ": " << r.err << r.out;
    }
    // Room again: the program finds its box at a later call.
    ASSERT_EQ(::unlink((full + "/filler").c_str()), 0);
    EXPECT_TRUE(answersWithin(*probe, "count", "4"));
    ASSERT_EQ(box.cidbox({"sim", "call", "2", "777"}, env).status, 0);
    EXPECT_EQ(probe->ask("recv 2"), "3 777\\x00");
}

INSTANTIATE_TEST_SUITE_P(States, FullFileSystem,
                         ::testing::Values(FullCase{"NoStateFileYet", false},
                                           FullCase{"SparseStateFileLeftBehind", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- cut short while programs poll -------------------------------------------

TEST(StateFile, CutShortWhileProgramsPollCrashesNothing)
{
    BoxEnv box;
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "1"}).status, 0);
    std::vector<std::unique_ptr<DlopenProbe>> probes;
    for (int i = 0; i < 3; ++i) {
        probes.push_back(box.probe());
        ASSERT_EQ(probes.back()->ask("init"), "0");
    }
    std::atomic<bool> cutting{true};
    std::jthread cutter([&] {
        std::mt19937 rng(7);
        while (cutting) {
            ::truncate(box.statePath().c_str(), static_cast<off_t>(rng() % cidbox::sim::kFileSize));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    StopOnExit stopCutting{cutting};
    // Programs poll and calls are placed while the file is cut again and again.
    for (int round = 0; round < 15; ++round) {
        box.cidbox({"sim", "call", std::to_string(round % 4), "12345"});
        for (auto& p : probes) {
            const auto lines = p->collect("watch 20");
            EXPECT_TRUE(lines.empty() || lines.back() != "<no end>") << p->stderrText();
        }
    }
    cutting = false;
    cutter.join();
    for (auto& p : probes)
        EXPECT_TRUE(p->process().running()) << "a program died: " << p->stderrText();

    // The next command sets the file right; every program finds the box again.
    ASSERT_EQ(box.cidbox({"sim", "status"}).status, 0);
    for (auto& p : probes)
        EXPECT_TRUE(answersWithin(*p, "count", "4")) << p->stderrText();
    ASSERT_EQ(box.cidbox({"sim", "call", "2", "4321"}).status, 0);
    // Every program gets the new call; anything else it gets was placed too
    // (a call of the last rounds that outlived the cutting).
    for (auto& p : probes) {
        std::vector<std::string> got;
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (std::find(got.begin(), got.end(), "2 4321") == got.end() && Clock::now() < end) {
            auto more = p->collect("watch 50");
            got.insert(got.end(), more.begin(), more.end());
        }
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "2 4321");
        for (size_t i = 0; i + 1 < got.size(); ++i)
            EXPECT_TRUE(std::regex_match(got[i], std::regex("[0-3] 12345|error [0-3]"))) << got[i];
    }
}

TEST(StateFile, CutShortAgainAndAgainUnderManyProcessesKillsNone)
{
    BoxEnv box;
    auto r = box.stress({"--writers", "2", "--readers", "3", "--calls", "1500", "--cut"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("A PROCESS FAILED"), std::string::npos) << r.out << r.err;
}

// ---- random damage while programs poll ---------------------------------------

TEST(StateFile, RandomBytesWrittenWhileReadersPollGiveNoWrongNumber)
{
    BoxEnv box;
    auto r = box.stress({"--writers", "3", "--readers", "3", "--calls", "3000", "--corrupt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("duplicated 0, torn or wrong 0, out of order 0"), std::string::npos)
        << r.out;
}

// Bytes written over the box identity alone reset nothing: the identity
// changes, and at times changes back, while programs poll.
TEST(StateFile, RandomBytesOverTheBoxIdentityGiveNoCallTwice)
{
    BoxEnv box;
    const std::string at = std::to_string(offsetof(cidbox::sim::Header, config)) + ":" +
                           std::to_string(offsetof(cidbox::sim::Header, typeInfo));
    auto r =
        box.stress({"--writers", "3", "--readers", "3", "--calls", "3000", "--corrupt-at", at});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("duplicated 0, torn or wrong 0, out of order 0"), std::string::npos)
        << r.out;
}

// ---- damage between polls: calls may be lost, never given twice or out of order

// One step of a damage case: a call placed, the box asked, bytes written
// into the state file, or the bytes of the last write put back (the same
// bytes written twice by whatever damages the file).
struct Step {
    enum Kind { Call, Poll, Ask, Poke, Undo } kind;
    int line = 0;
    std::string text; // Call: the number; Poke: the bytes
    size_t offset = 0;
};

Step callOn(int line, const char* number)
{
    return {Step::Call, line, number, 0};
}
Step poll()
{
    return {Step::Poll, 0, {}, 0};
}
// Only this line is asked: the others are not read until a later poll.
Step ask(int line)
{
    return {Step::Ask, line, {}, 0};
}
Step poke(size_t offset, std::string bytes)
{
    return {Step::Poke, 0, std::move(bytes), offset};
}
Step undo()
{
    return {Step::Undo, 0, {}, 0};
}

constexpr size_t kBoxIdAt = offsetof(cidbox::sim::Header, boxId);
constexpr size_t kEpochAt = offsetof(cidbox::sim::Header, config) + 4;
size_t headAt(int line)
{
    return sizeof(cidbox::sim::Header) +
           static_cast<size_t>(line) * sizeof(cidbox::sim::LineState) +
           offsetof(cidbox::sim::LineState, head);
}
std::string word(uint64_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

struct DamageCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> mustGet; // "LINE NUMBER": placed once the damage is over
};

const DamageCase kDamageBetweenPolls[] = {
    // One write over the end of the config word and the identity: the
    // program sees the change at BX_GetCount.
    {"IdentityChangedAndBack",
     {callOn(0, "101"), callOn(0, "102"), poll(),
      poke(kEpochAt, "\\x5a\\x5a\\x5a\\x5a\\x5a\\x5a\\x5a\\x5a"), poll(), undo(), poll(),
      callOn(0, "103"), poll()},
     {"0 103"}},
    {"IdentityChangedCallsUnderBothAndBack",
     {callOn(0, "101"), poll(), poke(kBoxIdAt, "\x01\x02\x03"), callOn(0, "201"), poll(), undo(),
      callOn(0, "102"), poll()},
     {"0 201", "0 102"}},
    // 102 was placed under the first identity and not read when it changed:
    // given after 201 it would come out of order.
    {"UnreadCallWhenTheIdentityChangedAndBack",
     {callOn(0, "101"), poll(), callOn(0, "102"), poke(kBoxIdAt + 7, "\x33"), callOn(0, "201"),
      poll(), undo(), poll(), callOn(0, "103"), poll()},
     {"0 201", "0 103"}},
    {"IdentityChangedThenChangedAgain",
     {callOn(1, "101"), poll(), poke(kBoxIdAt + 2, "\x44"), callOn(1, "201"), poll(),
      poke(kBoxIdAt + 3, "\x55"), callOn(1, "301"), poll(), callOn(1, "302"), poll()},
     {"1 201", "1 301", "1 302"}},
    // Counters that go back look like a new box; the identity coming back
    // must not give the line's calls again.
    {"CounterLoweredThenIdentityBack",
     {callOn(0, "101"), callOn(0, "102"), callOn(0, "103"), poll(), poke(headAt(0), word(1)),
      poke(kBoxIdAt + 1, "\x66"), poll(), undo(), poll(), callOn(0, "104"), callOn(0, "105"),
      callOn(0, "106"), poll()},
     {"0 106"}},
    {"CounterLoweredOnALineNotAskedThenIdentityBack",
     {callOn(1, "101"), callOn(1, "102"), callOn(1, "103"), poll(), poke(headAt(1), word(1)),
      poke(kBoxIdAt + 4, "\\x77"), callOn(0, "201"), ask(0), undo(), poll(), callOn(1, "104"),
      callOn(1, "105"), callOn(1, "106"), poll()},
     {"0 201", "1 106"}},
    {"EpochChanged",
     {callOn(2, "101"), poll(), poke(kEpochAt, "\x12\x34"), callOn(2, "102"), poll()},
     {"2 101", "2 102"}},
};

class DamageBetweenPolls : public ::testing::TestWithParam<DamageCase> {
protected:
    BoxEnv box;
};

TEST_P(DamageBetweenPolls, LosesCallsButNeverRepeatsOrReordersOne)
{
    auto probe = box.probe();
    ASSERT_EQ(probe->ask("init"), "0");
    ASSERT_EQ(probe->ask("count"), "4");
    const std::string path = box.statePath();
    std::vector<std::pair<size_t, std::string>> poked; // offset, the bytes written over
    std::map<std::string, size_t> placed;              // "LINE NUMBER" -> order placed
    std::vector<std::string> got;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::Call: {
            const auto r = box.cidbox({"sim", "call", std::to_string(step.line), step.text});
            ASSERT_EQ(r.status, 0) << r.err;
            placed.emplace(std::to_string(step.line) + " " + step.text, placed.size());
            break;
        }
        case Step::Poll:
            for (const auto& l : probe->drain())
                got.push_back(l);
            break;
        case Step::Ask: {
            const std::string r = probe->ask("recv " + std::to_string(step.line));
            const size_t sp = r.find(' ');
            if (sp != std::string::npos)
                got.push_back(std::to_string(step.line) + " " +
                              r.substr(sp + 1, r.find('\\') - sp - 1));
            break;
        }
        case Step::Poke: {
            const std::string before = readFile(path).substr(step.offset, step.text.size());
            poked.emplace_back(step.offset, before);
            const cidbox::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_EQ(::pwrite(fd.get(), step.text.data(), step.text.size(),
                               static_cast<off_t>(step.offset)),
                      static_cast<ssize_t>(step.text.size()));
            break;
        }
        case Step::Undo: {
            ASSERT_FALSE(poked.empty());
            const auto [offset, before] = poked.back();
            poked.pop_back();
            const cidbox::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_EQ(::pwrite(fd.get(), before.data(), before.size(), static_cast<off_t>(offset)),
                      static_cast<ssize_t>(before.size()));
            break;
        }
        }
    }
    std::string all;
    for (const auto& g : got)
        all += g + "; ";
    // Every number given was placed on its line, once, after every one its
    // line gave before it.
    std::map<char, size_t> lastOnLine;
    std::set<std::string> seen;
    for (const auto& g : got) {
        const auto at = placed.find(g);
        ASSERT_NE(at, placed.end()) << g << " was never placed: " << all;
        EXPECT_TRUE(seen.insert(g).second) << g << " given twice: " << all;
        const auto before = lastOnLine.find(g[0]);
        EXPECT_TRUE(before == lastOnLine.end() || at->second > before->second)
            << g << " out of order: " << all;
        lastOnLine[g[0]] = std::max(at->second, lastOnLine[g[0]]);
    }
    for (const auto& want : GetParam().mustGet)
        EXPECT_EQ(seen.count(want), 1u) << want << " was lost: " << all;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageBetweenPolls, ::testing::ValuesIn(kDamageBetweenPolls),
                         [](const auto& p) { return std::string(p.param.name); });

// A damaged slot is dropped; the line goes on with the next call.
TEST(StateFile, ADamagedSlotIsDroppedNeverGiven)
{
    BoxEnv box;
    auto probe = box.probe();
    probe->ask("init");
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "123456789012345"}).status, 0);
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "13800138000"}).status, 0);
    const std::string state = readFile(box.statePath());
    const size_t at = state.find("123456789012345");
    ASSERT_NE(at, std::string::npos);
    const int fd = ::open(box.statePath().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "9", 1, static_cast<off_t>(at + 3)), 1); // one digit changed
    ::close(fd);
    EXPECT_EQ(probe->ask("recv 0"), "11 13800138000\\x00");
    EXPECT_EQ(probe->ask("recv 0"), "0");
}

// ---- the status read while another process writes nonsense --------------------

TEST(StateFile, StatusUnderAWriterIgnoringTheLockStaysWithinTheBox)
{
    BoxEnv box;
    ASSERT_EQ(box.cidbox({"sim", "lines", "16"}).status, 0);
    std::atomic<bool> racing{true};
    std::jthread racer([&] {
        const int fd = ::open(box.statePath().c_str(), O_WRONLY | O_CLOEXEC);
        const unsigned char counts[] = {100, 255, 17, 0, 16, 200};
        for (unsigned i = 0; racing && fd >= 0; ++i)
            ::pwrite(fd, &counts[i % sizeof counts], 1, offsetof(cidbox::sim::Header, config));
        ::close(fd);
    });
    StopOnExit stopRacing{racing};
    const std::regex lineEntry(R"( line (\d+): )");
    for (int i = 0; i < 40; ++i) {
        auto r = box.cidbox(i % 4 == 3 ? std::vector<std::string>{"status"}
                                       : std::vector<std::string>{"sim", "status"});
        ASSERT_LT(r.status, 2) << r.out << r.err;
        int entries = 0;
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), lineEntry), end; it != end; ++it) {
            ++entries;
            EXPECT_LT(std::stoi((*it)[1].str()), cidbox::sim::kMaxLines) << r.out;
        }
        EXPECT_LE(entries, cidbox::sim::kMaxLines) << r.out;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
    racing = false;
    racer.join();
}

// ---- a lock held by another process --------------------------------------------

// Writers hold the lock for microseconds; one that never lets go makes the
// command fail and the library give a missing box at once, and the program
// finds its box at a later call when the lock is free again.
TEST(StateFile, AStuckLockHolderHangsNothingAndTheBoxComesBack)
{
    BoxEnv box;
    ASSERT_EQ(box.cidbox({"sim", "status"}).status, 0);
    const std::string before = readFile(box.statePath());
    int fd = ::open(box.statePath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto r = box.cidbox({"sim", "call", "0", "123"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("locked by another process"), std::string::npos) << r.err;
    auto probe = box.probe();
    EXPECT_EQ(probe->ask("init"), "0");
    EXPECT_EQ(probe->ask("count"), "1");
    EXPECT_EQ(probe->ask("recv 0"), "-1");
    EXPECT_NE(probe->stderrText().find("locked by another process"), std::string::npos);
    EXPECT_EQ(readFile(box.statePath()), before);
    ::close(fd);

    EXPECT_TRUE(answersWithin(*probe, "count", "4"));
    ASSERT_EQ(box.cidbox({"sim", "call", "3", "8642"}).status, 0);
    EXPECT_EQ(probe->ask("recv 3"), "4 8642\\x00");
}

} // namespace
