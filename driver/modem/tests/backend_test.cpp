// SPDX-License-Identifier: MIT
// The whole backend (reader threads, serial set-up, queues, faults, status
// file) against fake modems on pseudo-terminals.
#include "cid_fixtures.h"

#include "cidbox.h"

#include "fake_modem.h"
#include "modem_backend_impl.h"
#include "serial_port.h"
#include "status_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cidbox::modem {
namespace {

using namespace std::chrono_literals;
using namespace fixtures;
using testkit::DeviceLink;
using testkit::FakeModem;
using testkit::FakeModemConfig;
using testkit::modemConfig;
using testkit::TempRuntimeDir;

// Short enough that fault tests take milliseconds; the modem answers fast.
Timings quickTimings()
{
    Timings t;
    t.backoffFirst = 30ms;
    t.backoffMax = 120ms;
    t.resetTimeout = 400ms;
    t.commandTimeout = 300ms;
    // A check sends the caller-ID command again, so the modem's count of such commands keeps
    // rising while the line is idle. Tests that wait for a higher count depend on this being far
    // shorter than kPatience.
    t.probeEvery = 300ms;
    t.probeTimeout = 300ms;
    t.ringQuiet = 100ms;
    t.packetQuiet = 60ms;
    t.lineSilence = 400ms;
    return t;
}

constexpr auto kPatience = 5s; // generous for a loaded machine

// Polls like a program does until the line gives a number (or gives up).
std::string nextNumber(Backend& b, int line, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    char buf[CIDBOX_BUFFER_SIZE];
    while (std::chrono::steady_clock::now() < deadline) {
        // A positive result is the length of the number, 0 means nothing is waiting and -1 means
        // the line is not usable. Both 0 and -1 keep the loop going, so a line that is down for a
        // moment does not end the wait.
        const int32_t n = b.receive(line, buf);
        if (n > 0)
            return std::string(buf, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(5ms);
    }
    // An empty string can only mean that time ran out, since a number is returned only when its
    // length is above zero.
    return {};
}

bool waitAnswer(Backend& b, int line, int32_t want, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    char buf[CIDBOX_BUFFER_SIZE];
    while (std::chrono::steady_clock::now() < deadline) {
        // Each call to receive takes a number off the queue if there is one. A number that arrives
        // during this wait is therefore lost, so read the expected numbers with nextNumber before
        // waiting for 0 or -1.
        if (b.receive(line, buf) == want)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The status file is written just after the line changes: wait for it.
bool waitReport(const std::string& device, const std::string& want)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // The report is built anew from the status files on each turn, so this sees what another
        // program would see, not the backend's own memory.
        if (statusReport({device}).find(want) != std::string::npos)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class ModemBackendTest : public ::testing::Test {
protected:
    // Returns before the modem has been set up. A test that needs a working line must wait for it,
    // first with waitCallerIdOn and, where the answer matters, with waitAnswer for 0.
    std::unique_ptr<Backend> start(const std::vector<std::string>& devices)
    {
        auto b = makeModemBackendWith(devices, quickTimings());
        b->init();
        return b;
    }
    std::string linkPath(const char* name) const { return runtime_.path() + "/" + name; }

    // Its constructor redirects the runtime folder before a test body runs, so the status files
    // land there. Backends are locals of the test body and so end before this member does.
    TempRuntimeDir runtime_;
};

// --- modem dialects -------------------------------------------------------

struct Dialect {
    const char* name;
    FakeModemConfig config;
    std::string call;    // what it prints for one call
    std::string number;  // what the line must deliver
    std::string command; // the caller-ID command the backend must settle on
};

// googletest prints the parameter through this when a test fails; without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const Dialect& d)
{
    return os << d.name;
}

class Dialects : public ModemBackendTest, public ::testing::WithParamInterface<Dialect> {};

TEST_P(Dialects, SwitchCallerIdOnAndDeliverTheCall)
{
    const Dialect& d = GetParam();
    FakeModem modem(d.config);
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    // The fake modem counts the caller-ID command before it sends its OK, so the line may still be
    // in set-up when waitCallerIdOn returns. Waiting for 0 makes sure the set-up is over before
    // the call is sent.
    EXPECT_TRUE(waitAnswer(*box, 0, 0));
    modem.send(d.call);
    EXPECT_EQ(nextNumber(*box, 0), d.number);
    EXPECT_NE(statusReport({modem.path()}).find("caller-ID on with " + d.command),
              std::string::npos)
        << statusReport({modem.path()});
}

// Each row accepts a single caller-ID command and answers ERROR to the others, so the backend has
// to go on trying until it reaches that one. The hex rows carry whole packets: for star_id_sdmf
// the length byte is 8 + 7 = 15, the bytes before the checksum add up to 770, which is 2 modulo
// 256, and the checksum is 254, so the text starts with 040F and ends with FE. In unformatted_only
// there is no number parameter, and the P itself must be delivered.
const Dialect kDialects[] = {
    {"vcid_echo_crlf", modemConfig({"AT+VCID=1"}, true, "\r\n"),
     "RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 5551212\r\nNAME = DOE JOHN\r\n\r\n",
     "5551212", "AT+VCID=1"},
    {"rockwell_no_echo_lf", modemConfig({"AT#CID=1"}, false, "\n"),
     "RING\n\nDATE=0321\nTIME=1405\nNMBR=5551212\nNAME=DOE JOHN\n", "5551212", "AT#CID=1"},
    {"lucent_cr_only_hex", modemConfig({"AT%CCID=1"}, true, "\r"),
     "RING\r" + hex(mdmfCall("0123456789")) + "\r", "0123456789", "AT%CCID=1"},
    {"star_id_sdmf", modemConfig({"AT*ID1"}, false, "\r\n"),
     "RING\r\n" + hex(sdmf("03211405", "5550000")) + "\r\n", "5550000", "AT*ID1"},
    {"unformatted_only", modemConfig({"AT+VCID=2"}, true, "\r\n"),
     "RING\r\n\r\n" + hex(mdmf({{0x01, "03211405"}, {0x04, "P"}})) + "\r\n", "P", "AT+VCID=2"},
    {"caller_number_words", modemConfig({"AT+CID=1"}, true, "\r\n"),
     "RING\r\nCALLER NUMBER: 5551212\r\n", "5551212", "AT+CID=1"},
};

// The name becomes part of the test's name, so it must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modem, Dialects, ::testing::ValuesIn(kDialects),
                         [](const auto& p) { return std::string(p.param.name); });

// --- stored profiles: numeric and quiet result codes ------------------------

struct Profile {
    const char* name;
    FakeModemConfig config;
};

std::ostream& operator<<(std::ostream& os, const Profile& p)
{
    return os << p.name;
}

class Profiles : public ModemBackendTest, public ::testing::WithParamInterface<Profile> {};

TEST_P(Profiles, ModemIsBroughtToAKnownStateAndListens)
{
    FakeModem modem(GetParam().config);
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience)) << statusReport({modem.path()});
    EXPECT_TRUE(waitAnswer(*box, 0, 0));
    modem.send("RING\r\nNMBR = 5551212\r\n");
    EXPECT_EQ(nextNumber(*box, 0), "5551212");
    const auto cmds = modem.commands();
    // An assertion that ends the test, because the two lines below index the vector and would read
    // past its end if fewer commands had come.
    ASSERT_GE(cmds.size(), 2u);
    // ATZ brings back the stored profile, so a quiet modem gives no reply to it and the backend
    // must carry on without one. The second command then sets echo off, word results and replies
    // on, which is why it has to follow the reset: the other way round, ATZ would undo it.
    EXPECT_EQ(cmds[0], "ATZ");
    EXPECT_EQ(cmds[1], "ATE0V1Q0");
}

// The last two flags choose numeric and quiet results. They apply from the start and again after
// each ATZ, so the reply to the reset may be "0", "OK" or nothing at all, with or without an echo
// before it.
const Profile kProfiles[] = {
    {"verbose_echo", modemConfig({"AT+VCID=1"}, true, "\r\n", false, false)},
    {"numeric", modemConfig({"AT+VCID=1"}, true, "\r\n", true, false)},
    {"numeric_no_echo", modemConfig({"AT#CID=1"}, false, "\r", true, false)},
    {"quiet", modemConfig({"AT+VCID=1"}, true, "\r\n", false, true)},
    {"quiet_numeric", modemConfig({"AT+VCID=2"}, false, "\r\n", true, true)},
};

INSTANTIATE_TEST_SUITE_P(Modem, Profiles, ::testing::ValuesIn(kProfiles),
                         [](const auto& p) { return std::string(p.param.name); });

// --- lines, buffers, queue -------------------------------------------------

TEST_F(ModemBackendTest, TwoModemsAreLinesZeroAndOne)
{
    FakeModem first, second;
    auto box = start({first.path(), second.path()});
    EXPECT_EQ(box->lineCount(), 2);
    ASSERT_TRUE(first.waitCallerIdOn(kPatience));
    ASSERT_TRUE(second.waitCallerIdOn(kPatience));
    second.send("RING\r\nNMBR = 222\r\n");
    EXPECT_EQ(nextNumber(*box, 1), "222");
    char buf[CIDBOX_BUFFER_SIZE];
    EXPECT_EQ(box->receive(0, buf), 0);
    first.send("RING\r\nNMBR = 111\r\n");
    EXPECT_EQ(nextNumber(*box, 0), "111");
    EXPECT_EQ(box->receive(1, buf), 0);
    // Numbers outside the range 0 to lineCount() - 1 get the same -1 as a line that is not usable.
    EXPECT_EQ(box->receive(2, buf), -1);
    EXPECT_EQ(box->receive(-1, buf), -1);
}

TEST_F(ModemBackendTest, LongNumberKeepsFirst15AndNothingPastTheBuffer)
{
    FakeModem modem;
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    modem.send("RING\r\n" + hex(mdmfCall("12345678901234567890")) + "\r\n");
    // Larger than receive may use, and filled with a fixed pattern, so that a write beyond
    // CIDBOX_BUFFER_SIZE shows up as a changed byte in the loop at the end.
    char buf[40];
    std::memset(buf, 0x55, sizeof buf);
    int32_t n = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Stops at the first answer other than 0. A -1 also ends the loop and then fails the length
    // check below.
    while (n == 0 && std::chrono::steady_clock::now() < deadline) {
        n = box->receive(0, buf);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(n, CIDBOX_NUMBER_MAX);
    // Building the string from the bare pointer also checks the ending zero: the pattern holds no
    // zero byte, so without one the text would run on past the 15 digits.
    EXPECT_EQ(std::string(buf), "123456789012345");
    for (std::size_t i = CIDBOX_BUFFER_SIZE; i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], 0x55) << "byte " << i;
}

TEST_F(ModemBackendTest, UnreadNumbersOverflowDropsTheOldest)
{
    FakeModem modem;
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    std::string burst = "RING\r\n";
    // Eight more than the queue holds. The numbers count up from 1000, so 1000 to 1007 must be
    // dropped and 1008 must be the oldest one left.
    const int total = static_cast<int>(ModemLine::kQueueLimit) + 8;
    for (int i = 0; i < total; ++i)
        burst += "NMBR = " + std::to_string(1000 + i) + "\r\n";
    modem.send(burst);
    // Nobody reads: wait until the last one is in, then read everything.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Progress is watched through the status report because receive would take numbers out of the
    // queue, and then it might not overflow at all.
    while (statusReport({modem.path()}).find("8 unread numbers dropped") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    std::vector<std::string> got;
    // The first empty result ends the reading, so the short patience is the time spent once the
    // queue is empty, not a limit for the whole loop.
    for (std::string n; !(n = nextNumber(*box, 0, 300ms)).empty();)
        got.push_back(n);
    ASSERT_EQ(got.size(), ModemLine::kQueueLimit);
    EXPECT_EQ(got.front(), "1008");
    EXPECT_EQ(got.back(), std::to_string(1000 + total - 1));
    // The dropped count is a running total: reading the queue empty does not set it back.
    EXPECT_NE(statusReport({modem.path()}).find("8 unread numbers dropped"), std::string::npos);
}

// --- faults ----------------------------------------------------------------

TEST_F(ModemBackendTest, MissingDeviceAnswersMinusOneWhileOthersGoOn)
{
    FakeModem modem;
    auto box = start({linkPath("no-such-modem"), modem.path()});
    char buf[CIDBOX_BUFFER_SIZE];
    EXPECT_EQ(box->receive(0, buf), -1); // known at once, no waiting
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    modem.send("RING\r\nNMBR = 5551212\r\n");
    EXPECT_EQ(nextNumber(*box, 1), "5551212");
    EXPECT_EQ(box->receive(0, buf), -1);
    // The system's error text reaches the report as the line's last error, although this line has
    // never been open.
    EXPECT_NE(statusReport({linkPath("no-such-modem")}).find("No such file"), std::string::npos);
}

TEST_F(ModemBackendTest, UnplugKeepsQueuedNumbersAndReplugBringsTheLineBack)
{
    // Each FakeModem makes a path of its own. The link gives the backend one unchanging device
    // name that can lead first to one modem and then to another, as when a real one is plugged in
    // again.
    DeviceLink link(linkPath("modem0"));
    auto first = std::make_unique<FakeModem>();
    link.pointTo(first->path());
    auto box = start({link.path()});
    ASSERT_TRUE(first->waitCallerIdOn(kPatience));
    const auto cmds = first->commands();
    // The modem may have had its caller-ID command more than once by now, so the wait below counts
    // from the present total. With one so far, it waits for the third.
    const int armed = static_cast<int>(std::count(cmds.begin(), cmds.end(), "AT+VCID=1"));
    first->send("RING\r\nNMBR = 111\r\n");
    // Heard, not yet read by the program: the backend checks the modem again
    // only once the call is over (two checks: one may have been on its way).
    ASSERT_TRUE(first->waitCallerIdOn(kPatience, armed + 2));
    first->unplug();
    link.remove();

    // This read must come before waitAnswer, which would take the number from the queue and drop
    // it. It also shows that queued numbers are given out before the -1 of the lost device.
    EXPECT_EQ(nextNumber(*box, 0), "111"); // received before the unplug: not lost
    EXPECT_TRUE(waitAnswer(*box, 0, -1));

    FakeModem second;
    link.pointTo(second.path());
    // The new modem starts its own count at zero, so a count of one can only come from a command
    // sent after the link was moved.
    ASSERT_TRUE(second.waitCallerIdOn(kPatience)); // re-sent after the reopen
    EXPECT_TRUE(waitAnswer(*box, 0, 0));
    second.send("RING\r\nNMBR = 222\r\n");
    EXPECT_EQ(nextNumber(*box, 0), "222");
}

// A replugged modem is back at once, not at the next back-off step: here
// the back-off alone would take a minute.
TEST_F(ModemBackendTest, ReplugIsSeenAtOnceEvenWhenItsFolderWasGone)
{
    struct Case {
        const char* name;
        std::string folder; // where the device link lives; removed while unplugged
        bool removeFolder;
    };
    const Case cases[] = {
        {"same_folder", runtime_.path() + "/dev", false},
        {"folder_removed_and_made_again", runtime_.path() + "/serial/by-id", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(c.folder);
        Timings t = quickTimings();
        // Sixty seconds is far above the 5 s of kPatience, so the wait for the second modem can
        // succeed only if the backend notices the returning node and does not sleep through the
        // delay.
        t.backoffFirst = t.backoffMax = 60s;
        auto link = std::make_unique<DeviceLink>(c.folder + "/modem0");
        auto first = std::make_unique<FakeModem>();
        link->pointTo(first->path());
        auto box = makeModemBackendWith({link->path()}, t);
        box->init();
        ASSERT_TRUE(first->waitCallerIdOn(kPatience));
        first->unplug();
        link->remove();
        // Removes two levels, serial and by-id inside it, so neither the link's folder nor that
        // folder's parent is there while the modem is unplugged.
        if (c.removeFolder)
            std::filesystem::remove_all(runtime_.path() + "/serial");
        ASSERT_TRUE(waitAnswer(*box, 0, -1));
        // The -1 alone may come before the backend has begun to wait for the device. Making the
        // link again sooner would test a plain reopen instead of the wait.
        ASSERT_TRUE(waitReport(link->path(), "went away")); // waiting for the node now
        if (c.removeFolder) {
            std::filesystem::create_directories(c.folder);
            // The assignment destroys the old DeviceLink, whose destructor unlinks this same path.
            // That does no harm here because the new link is not created until pointTo below;
            // swapping the two steps would delete it.
            link = std::make_unique<DeviceLink>(c.folder + "/modem0");
        }
        FakeModem second;
        link->pointTo(second.path());
        ASSERT_TRUE(second.waitCallerIdOn(kPatience));
        second.send("RING\r\nNMBR = 5551212\r\n");
        EXPECT_EQ(nextNumber(*box, 0), "5551212");
        // The second modem was declared after the backend and would be destroyed first. Resetting
        // here ends the backend while its modem is still there.
        box.reset();
    }
}

// The first call after a replug is a call of its own, even within seconds
// of a damaged block before the unplug.
TEST_F(ModemBackendTest, ReopenStartsANewCall)
{
    DeviceLink link(linkPath("modem0"));
    auto first = std::make_unique<FakeModem>();
    link.pointTo(first->path());
    auto box = start({link.path()});
    ASSERT_TRUE(first->waitCallerIdOn(kPatience));
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the 1 would become part of the escape. The text breaks off inside a number with no line end,
    // so leftovers would be joined to whatever is read next.
    first->send("RING\r\nDATE = 03\x85"
                "1\r\nNMBR = 55");
    first->unplug();
    link.remove();
    ASSERT_TRUE(waitAnswer(*box, 0, -1));
    FakeModem second;
    link.pointTo(second.path());
    ASSERT_TRUE(second.waitCallerIdOn(kPatience));
    // No RING comes first, so nothing in the input marks a new call. Only the reopen can have
    // cleared the unfinished text; if 55 were still held, this number could not come out right.
    second.send("NMBR = 5551212\r\n");
    EXPECT_EQ(nextNumber(*box, 0), "5551212");
}

TEST_F(ModemBackendTest, HungModemAnswersMinusOneUntilItTalksAgain)
{
    FakeModem modem;
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    ASSERT_TRUE(waitAnswer(*box, 0, 0));
    // The modem goes on reading and recording commands but sends no replies, so the port stays
    // open and gives no read error. The backend has to find the fault from a check that gets no
    // answer.
    modem.setAnswering(false);
    EXPECT_TRUE(waitAnswer(*box, 0, -1));
    EXPECT_TRUE(waitReport(modem.path(), "answer")) << statusReport({modem.path()});
    modem.setAnswering(true);
    EXPECT_TRUE(waitAnswer(*box, 0, 0));
    modem.send("RING\r\nNMBR = 5551212\r\n");
    EXPECT_EQ(nextNumber(*box, 0), "5551212");
}

TEST_F(ModemBackendTest, ModemWithoutCallerIdAnswersMinusOne)
{
    // With no accepted command, each caller-ID form fails the fake modem's parser at the character
    // after AT and gets ERROR, while the reset and mode commands still succeed.
    FakeModem modem(modemConfig({}, true, "\r\n"));
    auto box = start({modem.path()});
    EXPECT_TRUE(waitAnswer(*box, 0, -1));
    // Every common form was tried before giving up.
    const auto cmds = modem.commands();
    // Going through the backend's own list means a command added there is covered here without a
    // change to the test.
    for (const std::string_view c : kCallerIdCommands)
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), c), cmds.end()) << c;
    // The line answers -1 before the status file has caught up.
    EXPECT_TRUE(waitReport(modem.path(), "took none of the caller-ID commands"))
        << statusReport({modem.path()});
}

TEST_F(ModemBackendTest, ResetSeenOnTheLineReArmsCallerId)
{
    FakeModem modem;
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    modem.send("ATZ\r\r\nOK\r\n"); // someone reset it: it forgot caller-ID
    // The count runs from the modem's creation, so the first set-up is 1 and this asks for one
    // more command after it.
    EXPECT_TRUE(modem.waitCallerIdOn(kPatience, 2));
}

TEST_F(ModemBackendTest, NoCheckWhileACallRings)
{
    FakeModem modem;
    Timings t = quickTimings();
    // A check would fall due about ten times in the one second of ringing. The rings come every 50
    // ms, well within the 600 ms of ringQuiet, so the quiet time cannot run out between two of
    // them.
    t.probeEvery = 100ms;
    t.ringQuiet = 600ms;
    auto box = makeModemBackendWith({modem.path()}, t);
    box->init();
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    // Rings for a second: the modem is left alone to catch the caller-ID burst.
    const auto ringing = std::chrono::steady_clock::now();
    std::size_t commandsBefore = modem.commands().size();
    while (std::chrono::steady_clock::now() - ringing < 1s) {
        modem.send("RING\r\n");
        std::this_thread::sleep_for(50ms);
        const std::size_t now = modem.commands().size();
        // A check may have been on its way when the first RING came.
        if (std::chrono::steady_clock::now() - ringing < 100ms)
            commandsBefore = now;
    }
    // The baseline follows the count during the first 100 ms and then stays fixed, so a command
    // sent in the remaining 900 ms makes the numbers differ.
    EXPECT_EQ(modem.commands().size(), commandsBefore);
    // Quiet again: the checks resume.
    const auto cmds = modem.commands();
    const int armed = static_cast<int>(std::count(cmds.begin(), cmds.end(), "AT+VCID=1"));
    EXPECT_TRUE(modem.waitCallerIdOn(kPatience, armed + 1));
}

TEST_F(ModemBackendTest, BinaryNoiseBetweenCallsChangesNothing)
{
    FakeModem modem;
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    std::string noise;
    for (int i = 0; i < 256; ++i)
        noise.push_back(static_cast<char>(i));
    // The noise holds each byte value twice, CR, LF and the digits among them, so it breaks into
    // pieces that may look like lines. The CR LF after it ends the last piece, so that the next
    // RING begins a line of its own.
    modem.send("RING\r\nNMBR = 111\r\n" + noise + noise + "\r\nRING\r\nNMBR = 222\r\n");
    EXPECT_EQ(nextNumber(*box, 0), "111");
    EXPECT_EQ(nextNumber(*box, 0), "222");
    // Gives a false third number time to show up: the wait is longer than both packetQuiet (60 ms)
    // and ringQuiet (100 ms) in quickTimings.
    std::this_thread::sleep_for(150ms);
    char buf[CIDBOX_BUFFER_SIZE];
    EXPECT_EQ(box->receive(0, buf), 0);
}

TEST_F(ModemBackendTest, SecondProgramOnTheSameModemIsRefused)
{
    FakeModem modem;
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    auto other = start({modem.path()});
    char buf[CIDBOX_BUFFER_SIZE];
    // Both backends run in this one process, so the refusal has to work between two opens by the
    // same process as well as between programs.
    EXPECT_EQ(other->receive(0, buf), -1);
    // The refused attempt must not disturb the holder: its line still answers as ready with
    // nothing waiting.
    EXPECT_EQ(box->receive(0, buf), 0);
}

TEST(ModemPermission, AdviceFitsHowTheDeviceIsShared)
{
    TempRuntimeDir dir;
    const std::string dev = dir.path() + "/ttyACM9";
    // A plain empty file is enough, since the advice is checked here against the file's group and
    // mode, not against what kind of device it is.
    std::ofstream(dev) << "";
    // Shared with a group (the usual root:dialout 0660): joining it helps.
    if (const group* g = ::getgrnam("dialout");
        g && ::chown(dev.c_str(), static_cast<uid_t>(-1), g->gr_gid) == 0) {
        // Reached only where the group exists and the user running the test may give the file to
        // it; a user id of -1 leaves the owner as it was. Elsewhere this half is skipped without
        // failing.
        ASSERT_EQ(::chmod(dev.c_str(), 0660), 0);
        EXPECT_NE(permissionAdvice(dev).find(
                      "add yourself to the group dialout (sudo usermod -aG dialout $USER)"),
                  std::string::npos)
            << permissionAdvice(dev);
    }
    // Owner only: joining its group would not help.
    ASSERT_EQ(::chmod(dev.c_str(), 0600), 0);
    const std::string a = permissionAdvice(dev);
    EXPECT_NE(a.find("only its owner may open it"), std::string::npos) << a;
    EXPECT_NE(a.find("udev rule"), std::string::npos) << a;
}

// --- life cycle and status -------------------------------------------------

TEST_F(ModemBackendTest, ReleaseAndDestructionStopTheReaders)
{
    FakeModem modem;
    auto box = start({modem.path()});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    box->release();
    char buf[CIDBOX_BUFFER_SIZE];
    // Checked without a wait: the line must already count as closed when release returns.
    EXPECT_EQ(box->receive(0, buf), -1);
    box->init(); // a second start reopens and re-arms
    // It is the same FakeModem, whose count goes on across the restart, so the second command is
    // the sign of a new set-up.
    EXPECT_TRUE(modem.waitCallerIdOn(kPatience, 2));
    box.reset(); // destroyed while running, as at unload: joins, no hang
}

// Whether the terminal at PATH is set for exclusive use (-1: cannot tell).
int exclusiveFlag(const std::string& path)
{
    // O_NONBLOCK keeps open from waiting for a carrier signal, and O_NOCTTY keeps the terminal
    // from becoming the test's controlling one.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? 1 : -1; // an ordinary user is refused
    int on = -1;
    // Reached when the open was let through, as it is for root even on an exclusive terminal. The
    // flag itself must then be asked for, because a successful open proves nothing.
    if (::ioctl(fd, TIOCGEXCL, &on) != 0)
        on = -1;
    ::close(fd);
    return on;
}

// The flag outlives the descriptor: left set, every reopen by an ordinary
// user fails with "device busy" (root is let through, so check the flag).
TEST_F(ModemBackendTest, ClosedPortIsNoLongerExclusive)
{
    // The lambdas capture nothing and so convert to plain function pointers. They take the
    // unique_ptr by reference because one of them has to destroy the backend, not just call it.
    const std::vector<std::pair<const char*, void (*)(std::unique_ptr<Backend>&)>> endings = {
        {"release", [](std::unique_ptr<Backend>& b) { b->release(); }},
        {"destruction", [](std::unique_ptr<Backend>& b) { b.reset(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        FakeModem modem;
        auto box = start({modem.path()});
        ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
        EXPECT_EQ(exclusiveFlag(modem.path()), 1);
        end(box);
        // After the release case the backend object still exists, so release itself must have
        // cleared the flag. The destructor cannot have done it yet.
        EXPECT_EQ(exclusiveFlag(modem.path()), 0);
    }
}

// The port is left as it was found: a cooked terminal at 9600 bit/s comes
// back cooked at 9600, whether the line is released, destroyed or refused.
TEST_F(ModemBackendTest, ClosedPortHasItsSettingsBack)
{
    auto settingsOf = [](const std::string& path) {
        // Starts zeroed, so a path that cannot be opened gives a settings block with no flags set
        // and not random memory.
        termios t{};
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::tcgetattr(fd, &t);
            ::close(fd);
        }
        return t;
    };
    const std::vector<std::pair<const char*, void (*)(std::unique_ptr<Backend>&)>> endings = {
        {"release", [](std::unique_ptr<Backend>& b) { b->release(); }},
        {"destruction", [](std::unique_ptr<Backend>& b) { b.reset(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        FakeModem modem;
        termios cooked{};
        {
            const int fd = ::open(modem.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ::tcgetattr(fd, &cooked);
            // The fake modem sets its terminal raw. Without these flags, before and after would
            // look much alike even if the backend restored nothing.
            cooked.c_lflag |= ICANON | ECHO | ISIG;
            cooked.c_iflag |= ICRNL | IXON;
            cooked.c_oflag |= OPOST | ONLCR;
            ::cfsetispeed(&cooked, B9600);
            ::cfsetospeed(&cooked, B9600);
            ASSERT_EQ(::tcsetattr(fd, TCSANOW, &cooked), 0);
            ::close(fd);
            // Read back from the terminal, because tcsetattr reports success even if just some of
            // the changes were taken. The later comparison must be with what was really in force.
            // The settings last between opens because the fake modem keeps its own descriptor on
            // the terminal.
            cooked = settingsOf(modem.path());
        }
        auto box = start({modem.path()});
        ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
        EXPECT_EQ(settingsOf(modem.path()).c_lflag & ICANON, 0u); // raw while in use
        end(box);
        const termios after = settingsOf(modem.path());
        EXPECT_EQ(after.c_lflag, cooked.c_lflag);
        EXPECT_EQ(after.c_iflag, cooked.c_iflag);
        EXPECT_EQ(after.c_oflag, cooked.c_oflag);
        EXPECT_EQ(after.c_cflag, cooked.c_cflag);
        EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
    }
}

TEST_F(ModemBackendTest, StatusReportComesFromTheProgramHoldingThePorts)
{
    FakeModem modem;
    const std::string missing = linkPath("gone");
    auto box = start({modem.path(), missing});
    ASSERT_TRUE(modem.waitCallerIdOn(kPatience));
    ASSERT_TRUE(waitAnswer(*box, 0, 0));
    // The whole line is spelled out, pid included. Program and test are one process here, so the
    // pid in the report must be this one's.
    const std::string line0 = "line 0: " + modem.path() +
                              ": open, caller-ID on with AT+VCID=1, last error: none (program " +
                              std::to_string(::getpid()) + ")";
    EXPECT_TRUE(waitReport(modem.path(), line0)) << statusReport({modem.path()});
    const std::string report = statusReport({modem.path(), missing});
    EXPECT_NE(report.find(line0), std::string::npos) << report;
    // The number in the report is the place in the list given to statusReport. It agrees with the
    // backend's line numbers here because both were given the devices in the same order.
    EXPECT_NE(report.find("line 1: " + missing + ": not open, last error: cannot open"),
              std::string::npos)
        << report;
    box->release();
    // No wait is needed: the status must be gone by the time release returns.
    EXPECT_NE(statusReport({modem.path()}).find("no program has the box open"), std::string::npos);
}

TEST_F(ModemBackendTest, StatusFileOfAGoneProgramIsIgnoredAndRemoved)
{
    auto dir = privateRuntimeDir();
    ASSERT_TRUE(dir);
    // A pid far above pid_max: no such process.
    const std::string stale = *dir + "/modem-99999999.status";
    LineStatus s;
    s.device = "/dev/ttyACM0";
    s.open = s.ready = true;
    s.command = "AT+VCID=1";
    // The stream is a temporary, closed at the end of this statement, so the text is fully on disk
    // before statusReport looks for it.
    std::ofstream(stale) << formatStatus(99999999, {s});
    EXPECT_NE(statusReport({"/dev/ttyACM0"}).find("no program has the box open"),
              std::string::npos);
    // Nothing in the test deletes the file. Making the report is what removes the leftovers of a
    // program that has ended.
    EXPECT_NE(::access(stale.c_str(), F_OK), 0);
}

TEST(ModemStatusFile, DamagedOrForeignTextIsRejected)
{
    long pid = 0;
    std::vector<LineStatus> lines;
    LineStatus s;
    // A raw tab or newline would add a field or a row, so each is written as a space. The device
    // therefore comes back as "/dev/tty USB0 " with a space at its end, not as it went in.
    s.device = "/dev/tty\tUSB0\n";
    s.lastError = "bad\nline";
    const std::string good = formatStatus(42, {s});
    ASSERT_TRUE(parseStatus(good, pid, lines));
    EXPECT_EQ(pid, 42);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].device, "/dev/tty USB0 ");
    EXPECT_FALSE(parseStatus("", pid, lines));
    EXPECT_FALSE(parseStatus("something else\npid 1\n", pid, lines));
    // Cutting five characters takes off "line" and the newline, which leaves "bad " as the last
    // field. The added tab and x make a ninth field where eight are required.
    EXPECT_FALSE(parseStatus(good.substr(0, good.size() - 5) + "\tx\n", pid, lines));
    // The magic line is right here, so this reaches the pid check and fails there because no
    // digits follow "pid ".
    EXPECT_FALSE(parseStatus("cidbox-modem-status 1\npid x\n", pid, lines));
}

} // namespace
} // namespace cidbox::modem
