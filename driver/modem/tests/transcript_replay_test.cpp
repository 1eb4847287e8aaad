// SPDX-License-Identifier: MIT
// Every transcript file through the real path: a fake modem on a pty
// prints it, with its pauses, to `cidbox monitor --json` running on
// libcidbox.so.1. The numbers printed must be the file's, in order, and
// nothing else before the next call (a number of our own that bounds the
// wait). Adding a file under transcripts/ adds a test: no C++ to write.
#include "call_tracker.h"
#include "cid_fixtures.h"
#include "escaped_text.h"
#include "fake_modem.h"
#include "transcript_file.h"

#include <cidbox_test/environment.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace cidbox::modem {
namespace {

using namespace std::chrono_literals;
using testkit::FakeModem;
using testkit::FakeModemConfig;
using testkit::TempRuntimeDir;
using testkit::TranscriptFile;

constexpr const char* kSentinel = "9990001";

// The fake modem's stored profile from the file's "# modem:" words.
FakeModemConfig profileOf(const TranscriptFile& t)
{
    FakeModemConfig c;
    for (const std::string& w : t.modem) {
        if (w == "numeric")
            c.numeric = true;
        else if (w == "quiet")
            c.quiet = true;
        else if (w == "no-echo")
            c.echo = false;
        else if (w.starts_with("eol="))
            c.eol = unescapeBytes(w.substr(4)).value_or("\r\n");
        else if (w.starts_with("callerid="))
            c.acceptedCallerId = {w.substr(9)};
        else
            ADD_FAILURE() << t.name << ": unknown modem word " << w;
    }
    return c;
}

std::string numberOf(const std::string& jsonLine)
{
    const std::string key = "\"number\":\"";
    const auto at = jsonLine.find(key);
    if (at == std::string::npos)
        return {};
    const auto end = jsonLine.find('"', at + key.size());
    return jsonLine.substr(at + key.size(), end - at - key.size());
}

class TranscriptThroughLibrary : public ::testing::TestWithParam<std::string> {};

TEST_P(TranscriptThroughLibrary, MonitorPrintsTheExpectedNumbersAndNoOther)
{
    std::string error;
    const auto t = testkit::readTranscript(GetParam(), error);
    ASSERT_TRUE(t) << error;
    TempRuntimeDir runtime;
    FakeModem modem(profileOf(*t));
    test::Process monitor(
        {test::cidboxCommand().string(), "monitor", "--json"},
        test::Environment::current().set("CIDBOX_DEVICE", "modem:" + modem.path()));
    ASSERT_TRUE(modem.waitCallerIdOn(20s));
    for (const auto& c : t->chunks) {
        if (c.pauseBeforeMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseBeforeMs));
        modem.send(c.bytes);
    }
    // A pause, then a call of our own: whatever the transcript gives comes before it.
    std::this_thread::sleep_for(300ms);
    modem.send(std::string("RING\r\nNMBR = ") + kSentinel + "\r\n");
    std::vector<std::string> got;
    for (;;) {
        const auto line = monitor.readLineWith("\"event\":\"call\"", 30s);
        ASSERT_TRUE(line) << "no call after the transcript; seen:\n" << monitor.stdoutText();
        const std::string n = numberOf(*line);
        if (n == kSentinel)
            break;
        got.push_back(n);
    }
    EXPECT_EQ(got, t->expect) << t->device << "\n" << monitor.stdoutText();
}

// What CIDBOX_DEBUG=1 prints, with a header on top, is a transcript that
// gives the same numbers: a user's capture becomes a test as it is.
TEST(DebugCapture, BecomesATranscriptThatGivesTheSameNumbers)
{
    TempRuntimeDir runtime;
    FakeModem modem;
    test::ProcessOptions withDiagnostics;
    withDiagnostics.stderrToStdout = true;
    test::Process monitor({test::cidboxCommand().string(), "monitor", "--json"},
                          test::Environment::current()
                              .set("CIDBOX_DEVICE", "modem:" + modem.path())
                              .set("CIDBOX_DEBUG", "1"),
                          withDiagnostics);
    ASSERT_TRUE(modem.waitCallerIdOn(20s));
    modem.send("RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 555");
    // The pause starts once the first part has been read, so a late read on
    // a loaded machine cannot shorten the pause the capture shows.
    ASSERT_TRUE(monitor.waitForStdout("= 555", 60s)) << monitor.stdoutText();
    std::this_thread::sleep_for(200ms); // a pause inside the number, as a slow link makes
    modem.send("7005\r\nNAME = DOE\x01JOHN\r\n\r\nRING\r\n");
    modem.send("RING\r\n" + fixtures::hex(fixtures::mdmfCall("5551212")) + "\r\n");
    ASSERT_TRUE(monitor.readLineWith("\"number\":\"5551212\"", 60s)) << monitor.stdoutText();

    std::string capture = "# device: fake modem\n# source: this test's capture\n"
                          "# expect: 5557005\n# expect: 5551212\n";
    std::istringstream lines(monitor.stdoutText());
    for (std::string l; std::getline(lines, l);)
        if (l.starts_with("cidbox: "))
            capture += l + "\n";
    std::string error;
    const auto t = testkit::parseTranscript(capture, error);
    ASSERT_TRUE(t) << error << "\n" << capture;
    std::string replayed;
    for (const auto& c : t->chunks)
        replayed += c.bytes;
    EXPECT_NE(replayed.find("NMBR = 5557005"), std::string::npos) << capture;
    EXPECT_NE(replayed.find("DOE\x01JOHN"), std::string::npos) << capture; // control bytes kept
    const bool paused = std::any_of(t->chunks.begin(), t->chunks.end(),
                                    [](const auto& c) { return c.pauseBeforeMs >= 150; });
    EXPECT_TRUE(paused) << "the pause inside the number is in the capture\n" << capture;

    // Replayed against a test clock, the capture gives the calls again.
    CallerIdStream stream;
    auto now = Clock::time_point{} + 1h;
    std::vector<std::string> numbers;
    auto take = [&](const std::vector<CallerIdStream::Event>& events) {
        for (const auto& e : events)
            if (e.number)
                numbers.push_back(*e.number);
    };
    auto quiet = [&](Clock::duration d) {
        for (auto at = stream.nextDeadline(); at && *at <= now + d; at = stream.nextDeadline())
            take(stream.onQuiet(*at));
        now += d;
    };
    for (const auto& c : t->chunks) {
        quiet(std::chrono::milliseconds(c.pauseBeforeMs));
        take(stream.push(c.bytes, now));
    }
    quiet(1h);
    EXPECT_EQ(numbers, t->expect) << capture;
}

std::vector<std::string> files()
{
    return testkit::transcriptPaths(MODEM_TRANSCRIPT_DIR);
}

INSTANTIATE_TEST_SUITE_P(Modem, TranscriptThroughLibrary, ::testing::ValuesIn(files()),
                         [](const auto& p) { return testkit::transcriptTestName(p.param); });

} // namespace
} // namespace cidbox::modem
