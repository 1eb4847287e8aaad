// SPDX-License-Identifier: MIT
// The simulated box as programs meet it: libcidbox.so.1 loaded through the
// dynamic loader in probe processes, calls placed by the cidbox command.
#include "box_fixture.h"

#include "sim/sim_layout.h"

#include <cidbox_test/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cidbox::test;

namespace {

// Calls are placed by running the cidbox command and read back through a probe process, so a
// number that arrives has crossed between two processes by way of the state file. A probe gets
// only calls placed after its init, so tests init first and call second.
class SimLibrary : public ::testing::Test {
protected:
    // ASSERT_EQ returns from this helper alone, not from the test that called it. After a failed
    // call the test runs on, and its later checks fail as well.
    void call(int line, const std::string& number)
    {
        auto r = box.cidbox({"sim", "call", std::to_string(line), number});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Numbers by line, from "LINE TEXT" lines.
    static std::map<int, std::vector<std::string>> byLine(const std::vector<std::string>& lines)
    {
        // "1 555" becomes m[1] = {"555"}. Order within a line is kept, order between lines is
        // dropped, so tests can compare without relying on the order in which lines are polled.
        std::map<int, std::vector<std::string>> m;
        for (const auto& l : lines) {
            const size_t sp = l.find(' ');
            m[std::stoi(l.substr(0, sp))].push_back(l.substr(sp + 1));
        }
        return m;
    }

    // Overwrites bytes of the state file in place (never shrinking it: a
    // reader may have it mapped).
    void patchState(off_t offset, const std::string& bytes)
    {
        // Opened without O_TRUNC or O_CREAT, so the bytes land in the very file a probe has open,
        // and its length stays as it was.
        int fd = ::open(box.statePath().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset),
                  static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    // gtest builds a new fixture object for each test and each parameter, so no two tests share a
    // BoxEnv.
    BoxEnv box;
};

// ---- answers when no box is open -----------------------------------------

struct NoBoxCase {
    // Becomes the last part of the test's name, where gtest takes only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> before; // commands that lead to the state
};

class NoBoxAnswers : public ::testing::TestWithParam<NoBoxCase> {
protected:
    BoxEnv box;
};

TEST_P(NoBoxAnswers, AreDefinedAndWriteNothing)
{
    auto probe = box.probe();
    // The answers are dropped here; these commands only bring the library into the state under
    // test.
    for (const auto& c : GetParam().before)
        probe->ask(c);
    EXPECT_EQ(probe->ask("count"), "0");
    EXPECT_EQ(probe->ask("recv 0"), "-1"); // no !WROTE: the buffer is untouched
    EXPECT_EQ(probe->ask("recvnull 0"), "-1");
    // 4 is a type an open box accepts, so the -1 can only come from there being no box.
    EXPECT_EQ(probe->ask("type 4"), "-1");
    // Freeing with nothing open still answers 0, and the count after it shows that this extra free
    // changed nothing.
    EXPECT_EQ(probe->ask("free"), "0");
    EXPECT_EQ(probe->ask("count"), "0");
}

// AfterFree sets a type and asks for the count before it frees, so a value left over from the open
// box would show up in the answers.
INSTANTIATE_TEST_SUITE_P(States, NoBoxAnswers,
                         ::testing::Values(NoBoxCase{"BeforeInit", {}},
                                           NoBoxCase{"AfterFree",
                                                     {"init", "type 4", "count", "free"}},
                                           NoBoxCase{"AfterTwoFrees", {"init", "free", "free"}}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the open box ---------------------------------------------------------

TEST_F(SimLibrary, OpensTheDefaultFourLineBox)
{
    auto probe = box.probe();
    EXPECT_EQ(probe->ask("init"), "0");
    EXPECT_EQ(probe->ask("type 4"), "0");
    EXPECT_EQ(probe->ask("count"), "4");
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(probe->ask("recv " + std::to_string(line)), "0");
    // Making the state file for the first time must be silent; a message here would mean that a
    // missing file is taken for a damaged one.
    EXPECT_TRUE(probe->stderrText().empty()) << probe->stderrText();
    // The mask keeps the permission bits alone: the owner may read and write, group and others get
    // nothing.
    struct stat st {};
    ASSERT_EQ(::stat(box.statePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct LineArgCase {
    const char* name;
    // 64 bits wide so that values with the top bit set stay positive when turned into text:
    // 0xFFFF0001 is sent as 4294901761.
    int64_t arg;  // the 32-bit argument as passed
    bool answers; // whether it names line 1 of the box
};

class LineIndex : public ::testing::TestWithParam<LineArgCase> {
protected:
    BoxEnv box;
};

// The index is taken from the low 16 bits; a line outside the box answers
// -1, writes nothing and consumes nothing.
TEST_P(LineIndex, OutsideTheBoxAnswersMinusOne)
{
    auto probe = box.probe();
    probe->ask("init");
    ASSERT_EQ(box.cidbox({"sim", "call", "1", "5551234"}).status, 0);
    const std::string r = probe->ask("recv " + std::to_string(GetParam().arg));
    if (GetParam().answers) {
        EXPECT_EQ(r, "7 5551234\\x00");
    } else {
        EXPECT_EQ(r, "-1");
        EXPECT_EQ(probe->ask("recv 1"), "7 5551234\\x00");
    }
}

INSTANTIATE_TEST_SUITE_P(Args, LineIndex,
                         ::testing::Values(LineArgCase{"Line1", 1, true},
                                           LineArgCase{"HighBitsIgnored", 0x00010001, true},
                                           LineArgCase{"HighBitsAllSet", 0xFFFF0001LL, true},
                                           LineArgCase{"JustOutside", 4, false},
                                           LineArgCase{"Sixteen", 16, false},
                                           LineArgCase{"MinusOne", 0xFFFFFFFFLL, false},
                                           LineArgCase{"Low16BitsOutside", 0x00010004, false},
                                           LineArgCase{"Max", 0x7FFFFFFF, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SimLibrary, NullBufferAnswersMinusOneAndKeepsTheNumber)
{
    auto probe = box.probe();
    probe->ask("init");
    call(0, "13800138000");
    // The refusal must come before the read position moves, or the next recv would find nothing.
    EXPECT_EQ(probe->ask("recvnull 0"), "-1");
    EXPECT_EQ(probe->ask("recv 0"), "11 13800138000\\x00");
    EXPECT_EQ(probe->ask("recv 0"), "0");
}

TEST_F(SimLibrary, SeveralReadersSeeEachCallOnceInOrder)
{
    std::vector<std::unique_ptr<DlopenProbe>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(box.probe());
        // Each probe is its own process with its own read positions, so one reader taking a number
        // leaves it unread for the others.
        ASSERT_EQ(readers.back()->ask("init"), "0");
    }
    call(0, "111");
    call(2, "222");
    call(0, "333");
    call(3, "444");
    auto late = box.probe(); // opened after the calls: sees none of them
    late->ask("init");
    const std::map<int, std::vector<std::string>> expected = {
        {0, {"111", "333"}}, {2, {"222"}}, {3, {"444"}}};
    for (auto& r : readers) {
        EXPECT_EQ(byLine(r->drain()), expected);
        // A second drain finds nothing, which shows that the first one moved the read position
        // past each number.
        EXPECT_TRUE(r->drain().empty());
    }
    EXPECT_TRUE(late->drain().empty());
    call(1, "555");
    // From here the late reader counts like the others: it missed the earlier calls but must get
    // this one.
    readers.push_back(std::move(late));
    for (auto& r : readers)
        EXPECT_EQ(r->drain(), std::vector<std::string>{"1 555"});
}

TEST_F(SimLibrary, AReaderTooFarBehindGetsTheNewestNumbersInOrder)
{
    auto probe = box.probe();
    probe->ask("init");
    // Eight more than a line keeps. With 32 kept, 1001 to 1040 are placed, the first eight are
    // overwritten, and 1009 to 1040 are expected, oldest first.
    const int placed = cidbox::sim::kRingSize + 8;
    for (int i = 1; i <= placed; ++i)
        call(1, std::to_string(1000 + i));
    std::vector<std::string> expected;
    for (int i = placed - cidbox::sim::kRingSize + 1; i <= placed; ++i)
        expected.push_back("1 " + std::to_string(1000 + i));
    EXPECT_EQ(probe->drain(), expected);
}

TEST_F(SimLibrary, ConcurrentInjectorsLoseAndTearNothing)
{
    auto probe = box.probe();
    probe->ask("init");
    constexpr int kInjectors = 8;
    constexpr int kCallsEach = 12; // two injectors per line: 24 < the 32 a line keeps
    std::vector<Process> injectors;
    for (int k = 0; k < kInjectors; ++k) {
        const std::string script = "i=10; while [ $i -lt " + std::to_string(10 + kCallsEach) +
                                   " ]; do \"$0\" sim call " + std::to_string(k % 4) + " 9" +
                                   std::to_string(k) + "$i || exit 1; i=$((i+1)); done";
        injectors.emplace_back(std::vector<std::string>{"/bin/sh", "-c", script, kCliPath},
                               box.env());
    }
    // Read while they write, as a polling program would.
    std::vector<std::string> got;
    // Waiting on one injector at a time is enough, since the probe reads all lines and so collects
    // from the others meanwhile. What arrives after the last look is left for the drain below.
    for (auto& inj : injectors) {
        while (inj.running()) {
            auto part = probe->collect("watch 50");
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(inj.status(), ExitStatus{0}) << inj.stderrText();
    }
    auto rest = probe->drain();
    got.insert(got.end(), rest.begin(), rest.end());

    // A multiset, so a number delivered twice fails the comparison just as a lost one does.
    std::multiset<std::string> expected;
    for (int k = 0; k < kInjectors; ++k)
        for (int i = 10; i < 10 + kCallsEach; ++i)
            expected.insert(std::to_string(k % 4) + " 9" + std::to_string(k) + std::to_string(i));
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()), expected);
    // Each injector's calls arrive in the order it placed them.
    for (const auto& [line, numbers] : byLine(got)) {
        // Keyed by the injector digit, the second character. Injectors k and k+4 share a line and
        // may interleave freely; only the order within one injector is fixed.
        std::map<char, std::string> last;
        for (const auto& n : numbers) {
            ASSERT_EQ(n.size(), 4u) << n;
            // Equal lengths make text order the same as number order. The first look-up yields an
            // empty string, which sorts before any number.
            EXPECT_LT(last[n[1]], n) << "line " << line;
            last[n[1]] = n;
        }
    }
}

TEST_F(SimLibrary, FifteenCharactersAndTheZeroFitSixteenBytes)
{
    auto probe = box.probe();
    probe->ask("init");
    // The plus sign counts: 1 + 14 digits make 15 characters, and the closing zero takes the
    // sixteenth byte.
    call(2, "+86138001380001");
    EXPECT_EQ(probe->ask("recv 2"), "15 +86138001380001\\x00");
}

TEST_F(SimLibrary, SetTypeIsRecordedAndKeepsTheModel)
{
    auto probe = box.probe();
    probe->ask("init");
    EXPECT_EQ(probe->ask("type 3"), "0");
    // Type 3 is recorded, yet the count stays at 4: the number of lines comes from the model set
    // by the command, not from the type.
    EXPECT_EQ(probe->ask("count"), "4");
    // Asked from another process, so the type and the pid must have reached the shared state and
    // not just the library's memory.
    const auto st = box.cidbox({"sim", "status"});
    EXPECT_NE(st.out.find("device type: 3 (BX1/BX4), set by process " +
                          std::to_string(probe->process().pid())),
              std::string::npos)
        << st.out;
    EXPECT_EQ(probe->ask("type 0"), "-1");
    EXPECT_EQ(probe->ask("type 5"), "-1");
    // The refused types 0 and 5 must leave the recorded 3 alone. The space after the 3 keeps a
    // longer number from matching.
    EXPECT_NE(box.cidbox({"sim", "status"}).out.find("device type: 3 "), std::string::npos);
}

TEST_F(SimLibrary, ANewModelTakesEffectAtTheNextAsk)
{
    auto probe = box.probe();
    probe->ask("init");
    ASSERT_EQ(box.cidbox({"sim", "lines", "16"}).status, 0);
    // No new init in between: the open library picks the model up by itself.
    EXPECT_EQ(probe->ask("count"), "16");
    call(15, "4321");
    EXPECT_EQ(probe->ask("recv 15"), "4 4321\\x00");
    ASSERT_EQ(box.cidbox({"sim", "lines", "1"}).status, 0);
    EXPECT_EQ(probe->ask("count"), "1");
    EXPECT_EQ(probe->ask("recv 1"), "-1");
}

TEST_F(SimLibrary, UnpluggedBoxAnswersMinusOneAndDropsUnreadNumbers)
{
    auto probe = box.probe();
    probe->ask("init");
    call(0, "111");
    ASSERT_EQ(box.cidbox({"sim", "unplug"}).status, 0);
    // Unplugging leaves the model alone, so the count still answers 4 while each recv answers -1.
    EXPECT_EQ(probe->ask("count"), "4");
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(probe->ask("recv " + std::to_string(line)), "-1");
    ASSERT_EQ(box.cidbox({"sim", "plug"}).status, 0);
    call(1, "222");
    // 111 was unread when the box was unplugged and must not come back with the plug.
    EXPECT_EQ(probe->drain(), std::vector<std::string>{"1 222"});
}

TEST_F(SimLibrary, RepeatedInitStartsAfresh)
{
    auto probe = box.probe();
    probe->ask("init");
    call(0, "111");
    // No free before this second init. It moves the read positions past 111, which was still
    // unread.
    EXPECT_EQ(probe->ask("init"), "0");
    EXPECT_EQ(probe->ask("recv 0"), "0");
    call(0, "222");
    EXPECT_EQ(probe->ask("recv 0"), "3 222\\x00");
}

TEST_F(SimLibrary, FollowsAStateFileMadeAnew)
{
    auto probe = box.probe();
    probe->ask("init");
    // Makes the library look at the file just before it is replaced, so the new one may be noticed
    // only at a later look.
    probe->ask("count");
    ASSERT_EQ(::unlink(box.statePath().c_str()), 0);
    call(3, "777"); // makes a new state file
    // The library looks for a new file at most once a second, in BX_GetCount;
    // the bound is for a loaded machine.
    std::string got;
    waitUntil(
        [&] {
            // Count has to come before recv in each round, as it is the call that looks for a new
            // file. 777 was placed before the library switched over and must still be delivered.
            probe->ask("count");
            got = probe->ask("recv 3");
            return got == "3 777\\x00";
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    EXPECT_EQ(got, "3 777\\x00");
}

// ---- damaged state files --------------------------------------------------

struct DamageCase {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*damage)(const std::string& path);
};

void writeWhole(const std::string& path, const std::string& bytes)
{
    writeFile(path, bytes);
}

// The damage covers wrong lengths, wrong content at the right length, and single header or line
// fields that are wrong in an otherwise good file. The last kind is found only by checking the
// fields' values.
const DamageCase kDamage[] = {
    {"Truncated", [](const std::string& p) { ::truncate(p.c_str(), 100); }},
    {"TruncatedToOneByte", [](const std::string& p) { ::truncate(p.c_str(), 1); }},
    {"Longer", [](const std::string& p) { writeWhole(p, readFile(p) + std::string(100, '\x7f')); }},
    {"ForeignText",
     [](const std::string& p) {
         std::string t;
         for (int i = 0; i < 500; ++i)
             t += "[Desktop Entry]\nName=something else\n";
         writeWhole(p, t);
     }},
    {"GarbageOfTheRightSize",
     [](const std::string& p) { writeWhole(p, std::string(cidbox::sim::kFileSize, 'x')); }},
    {"ZeroesOfTheRightSize",
     [](const std::string& p) { writeWhole(p, std::string(cidbox::sim::kFileSize, '\0')); }},
    {"OtherFormat",
     [](const std::string& p) {
         std::string s = readFile(p);
         // Flipping one bit gives a different format whatever the current value is.
         s[offsetof(cidbox::sim::Header, format)] ^= 0x01;
         writeWhole(p, s);
     }},
    {"BadLineCount",
     [](const std::string& p) {
         std::string s = readFile(p);
         // 7 is none of the models 1, 2, 4 and 16.
         s[offsetof(cidbox::sim::Header, config)] = 7;
         writeWhole(p, s);
     }},
    {"CountersGoneBack",
     [](const std::string& p) {
         std::string s = readFile(p);
         const size_t base = sizeof(cidbox::sim::Header) + offsetof(cidbox::sim::LineState, base);
         s[base] = 9; // base 9 > head 0 on line 0
         writeWhole(p, s);
     }},
};

class DamagedState : public ::testing::TestWithParam<DamageCase> {
protected:
    BoxEnv box;
};

TEST_P(DamagedState, IsResetWithAMessageWhenTheLibraryOpensIt)
{
    // Creates the file to be damaged, and with 16 lines, so that the count of 4 below proves a
    // reset.
    ASSERT_EQ(box.cidbox({"sim", "lines", "16"}).status, 0);
    GetParam().damage(box.statePath());
    auto probe = box.probe();
    EXPECT_EQ(probe->ask("init"), "0");
    EXPECT_EQ(probe->ask("count"), "4"); // an empty default box again
    ASSERT_EQ(box.cidbox({"sim", "call", "0", "12345"}).status, 0);
    EXPECT_EQ(probe->ask("recv 0"), "5 12345\\x00");
    const std::string err = probe->stderrText();
    // Exactly one message: the repair must hold, with no second reset at the later asks.
    EXPECT_EQ(occurrences(err, "was damaged"), 1u) << err;
    EXPECT_NE(err.find(box.statePath()), std::string::npos) << err;
    struct stat st {};
    ASSERT_EQ(::stat(box.statePath().c_str(), &st), 0);
    // Files cut short or made longer must be back at the full size.
    EXPECT_EQ(st.st_size, static_cast<off_t>(cidbox::sim::kFileSize));
}

TEST_P(DamagedState, IsResetWithAMessageWhenTheCommandOpensIt)
{
    ASSERT_EQ(box.cidbox({"sim", "lines", "2"}).status, 0);
    GetParam().damage(box.statePath());
    auto r = box.cidbox({"sim", "call", "3", "12345"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("was damaged"), std::string::npos) << r.err;
    EXPECT_NE(box.cidbox({"sim", "status"}).out.find("line 3: 1"), std::string::npos);
}

// Each kind of damage runs through both tests above, once with the library as the first to open
// the file and once with the command.
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedState, ::testing::ValuesIn(kDamage),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SimLibrary, StateDamagedWhileOpenIsRepairedWithoutACrash)
{
    auto probe = box.probe();
    probe->ask("init");
    call(0, "111");
    patchState(0, std::string(cidbox::sim::kFileSize, '\0'));
    // 0 and -1 are both accepted, depending on how far the repair has come; 111 is lost, and a
    // made-up number would fail.
    const std::string r = probe->ask("recv 0");
    EXPECT_TRUE(r == "0" || r == "-1") << r;
    EXPECT_EQ(probe->ask("count"), "4");
    call(1, "222");
    // After the repair the same probe, without a new init, gets new calls again.
    EXPECT_EQ(probe->drain(), std::vector<std::string>{"1 222"});
    EXPECT_EQ(occurrences(probe->stderrText(), "was damaged"), 1u) << probe->stderrText();
}

} // namespace
