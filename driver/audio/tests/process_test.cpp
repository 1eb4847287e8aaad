// SPDX-License-Identifier: MIT
// The audio backend where users meet it, with the real decoder: inside the
// real libcidbox.so.1 loaded by the dynamic loader, behind `cidbox monitor`
// and `cidbox status` run as processes, and `cidbox decode` on recordings.
#include "call_recordings.h"

#include "cidbox.h"

#include "cidbox_test/bound_driver.h"
#include "cidbox_test/paths.h"
#include "cidbox_test/program_env.h"
#include "cidbox_test/temp_dir.h"
#include "cidbox_test/wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace cidbox::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using cidbox::test::cidboxCommand;
using cidbox::test::ProgramEnv;
using test::callOf;
namespace ts = cidbox::testsignal;

constexpr auto kPatience = 20s; // generous for a loaded machine

// Every line of TEXT that holds WANT.
std::vector<std::string> linesWith(const std::string& text, const std::string& want)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(start, nl - start);
        if (line.find(want) != std::string::npos)
            out.push_back(line);
        start = nl + 1;
    }
    return out;
}

class AudioProcess : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return env_.dir().file(name).string(); }
    ProgramEnv env_;
};

TEST_F(AudioProcess, MonitorShowsEachCallOnItsLineWhenItsBurstHasBeenHeard)
{
    // Two recordings: a two-line one at 8 kHz and a one-line one at 16 kHz;
    // three standards, in this order in time.
    // The bursts end well over a second apart: the decoders and the 200 ms
    // poll of a loaded machine may report one late, and a poll that finds
    // two prints them in line order.
    ts::Scene a{8000, 2, 6.5, {}};
    a.parts = {{1, 0.5, callOf(ts::CallStandard::Bell202, "5551234", "SMITH JOHN", "03211405")},
               {0, 4.2, callOf(ts::CallStandard::V23, "01189998819")}};
    ts::Scene b{16000, 1, 5.5, {}};
    b.parts = {{0, 1.8, callOf(ts::CallStandard::Dtmf, "4567")}};
    test::writeScene(path("a.wav"), a);
    test::writeScene(path("b.flac"), b, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    env_.useLibDir({});
    env_.set("CIDBOX_DEVICE", "audio:file:" + path("a.wav") + ";file:" + path("b.flac"));

    const auto start = Clock::now();
    auto monitor = env_.start(cidboxCommand(), {"monitor", "--json"});
    struct Want {
        std::string line;
        double end;
    };
    const std::vector<Want> wants = {
        {"\"line\":1,\"number\":\"5551234\"", test::burstEnd(a.parts[0], a.sampleRate)},
        {"\"line\":2,\"number\":\"4567\"", test::burstEnd(b.parts[0], b.sampleRate)},
        {"\"line\":0,\"number\":\"01189998819\"", test::burstEnd(a.parts[1], a.sampleRate)},
    };
    for (const Want& w : wants) {
        ASSERT_TRUE(monitor.waitForStdout(w.line, kPatience))
            << w.line << "\n"
            << monitor.stdoutText() << monitor.stderrText();
        // Replayed at its real-time pace: never before its burst has ended.
        EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), w.end) << w.line;
    }
    const std::string out = monitor.stdoutText();
    EXPECT_EQ(linesWith(out, "\"event\":\"call\"").size(), 3u) << out;
    EXPECT_TRUE(linesWith(out, "\"event\":\"error\"").empty()) << out;
    // In the order they were heard.
    EXPECT_LT(out.find("5551234"), out.find("4567"));
    EXPECT_LT(out.find("4567"), out.find("01189998819"));
    monitor.stop();
}

// A capture device through ALSA (its file plugin standing in for a sound
// card, faster than real time): the call on its second channel is line 1.
TEST_F(AudioProcess, MonitorHearsACallThroughACaptureDevice)
{
    ts::Scene card{16000, 2, 4, {}};
    card.parts = {{1, 0.5, callOf(ts::CallStandard::Bell202, "2125550123", "ACME")}};
    ts::ChannelOptions clean;
    test::writeRaw(path("card.raw"), "S16_LE", ts::renderScene(card, clean));
    const std::string conf = test::useTestAlsaConfig(env_.dir().path().string());
    const std::string device = test::testDevice("card", 16000, "S16_LE", 2);
    env_.useLibDir({});
    env_.set("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + conf);
    env_.set("CIDBOX_DEVICE", "audio:" + device);
    auto monitor = env_.start(cidboxCommand(), {"monitor", "--json"});
    ASSERT_TRUE(monitor.waitForStdout("\"line\":1,\"number\":\"2125550123\"", kPatience))
        << monitor.stdoutText() << monitor.stderrText();
    auto status = env_.start(cidboxCommand(), {"status"});
    status.waitExit(kPatience);
    EXPECT_FALSE(
        linesWith(status.stdoutText(),
                  "source 0: " + device + ": open, 16000 Hz, 2 channels, S16_LE; lines 0 to 1")
            .empty())
        << status.stdoutText();
    monitor.stop();
    const std::string out = monitor.stdoutText();
    EXPECT_EQ(linesWith(out, "\"event\":\"call\"").size(), 1u) << out;
    EXPECT_TRUE(linesWith(out, "\"event\":\"error\"").empty()) << out;
}

// One call, one number; a second call is a second number, even the same one.
TEST_F(AudioProcess, MonitorShowsARepeatedMessageOnceAndACallAgainTwice)
{
    const ts::CallSpec call = callOf(ts::CallStandard::Bell202, "5551234", "SMITH JOHN");
    const double length = test::burstEnd({0, 0, call}, 8000);
    ts::Scene s{8000, 1, 0, {}};
    // The message twice in one transmission, the same caller again 3 s
    // later, and a last call that shows everything before has been heard.
    s.parts = {{0, 0.3, call},
               {0, 0.6 + length, call},
               {0, 3.6 + 2 * length, call},
               {0, 4.2 + 3 * length, callOf(ts::CallStandard::Dtmf, "4567")}};
    test::writeScene(path("again.wav"), s, SF_FORMAT_WAV | SF_FORMAT_PCM_16, -50);
    env_.useLibDir({});
    env_.set("CIDBOX_DEVICE", "audio:file:" + path("again.wav"));
    auto monitor = env_.start(cidboxCommand(), {"monitor", "--json"});
    ASSERT_TRUE(monitor.waitForStdout("\"number\":\"4567\"", kPatience))
        << monitor.stdoutText() << monitor.stderrText();
    monitor.stop();
    const std::string out = monitor.stdoutText();
    EXPECT_EQ(linesWith(out, "\"line\":0,\"number\":\"5551234\"").size(), 2u) << out;
    EXPECT_EQ(linesWith(out, "\"event\":\"call\"").size(), 3u) << out;
}

TEST_F(AudioProcess, StatusShowsSourcesRatesChannelsAndSignalLevels)
{
    ts::Scene quiet{8000, 1, 30, {}};
    test::writeScene(path("quiet.wav"), quiet);
    ts::Scene noisy{16000, 2, 30, {}};
    test::writeScene(path("noisy.wav"), noisy, SF_FORMAT_WAV | SF_FORMAT_FLOAT, -20);
    const std::string setting =
        "audio:file:" + path("quiet.wav") + ";file:" + path("noisy.wav") + ";hw:CARD=Nowhere,DEV=0";
    env_.useLibDir({});
    env_.set("CIDBOX_DEVICE", setting);
    auto monitor = env_.start(cidboxCommand(), {"monitor"});
    std::string report;
    const bool shown = cidbox::test::waitUntil(
        [&] {
            auto status = env_.start(cidboxCommand(), {"status"});
            status.waitExit(kPatience);
            report = status.stdoutText();
            return report.find("line 2: signal -") != std::string::npos;
        },
        kPatience, 100ms);
    EXPECT_TRUE(shown) << report;
    const std::vector<std::string> want = {
        "device: " + setting + ", from the environment variable CIDBOX_DEVICE",
        "source 0: file:" + path("quiet.wav") +
            ": open, 8000 Hz, 1 channel, WAV 16-bit; line 0; last error: none",
        "  line 0: no signal, 0 numbers",
        "source 1: file:" + path("noisy.wav") +
            ": open, 16000 Hz, 2 channels, WAV float; lines 1 to 2; last error: none",
        "source 2: hw:CARD=Nowhere,DEV=0: down; line 3; last error: cannot open the capture device",
    };
    for (const std::string& w : want)
        EXPECT_FALSE(linesWith(report, w).empty()) << w << "\n" << report;
    // The noise is about -23 dBFS (-20 dBm0, full scale +3.14 dBm0).
    EXPECT_FALSE(linesWith(report, "  line 1: signal -2").empty()) << report;
    monitor.stop();

    auto after = env_.start(cidboxCommand(), {"status"});
    after.waitExit(kPatience);
    EXPECT_FALSE(
        linesWith(after.stdoutText(), "source 1: file:" + path("noisy.wav") +
                                          ": no program has the box open (the file is there: "
                                          "16000 Hz, 2 channels, WAV float, 30.0 s); lines 1 to 2")
            .empty())
        << after.stdoutText();
}

// The library as a program binds it: a recording that is not there yet
// answers -1, is opened once it appears, and its call is delivered.
TEST_F(AudioProcess, LibraryRecoversAMissingSourceAndUnloadsCleanly)
{
    const std::string late = path("late.wav");
    ::setenv("CIDBOX_DEVICE", ("audio:file:" + late + "@2").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", env_.runtimeDir().c_str(), 1);
    cidbox::test::BoundDriver lib(cidbox::test::realLibrary());
    ASSERT_TRUE(lib.ok()) << lib.error();
    lib.init();
    EXPECT_EQ(lib.getCount(), 2);
    char buf[24];
    EXPECT_EQ(lib.receiveCID(0, buf), -1);
    EXPECT_EQ(lib.receiveCID(1, buf), -1);

    ts::Scene scene{8000, 2, 2, {}};
    scene.parts = {{1, 0.2, callOf(ts::CallStandard::Bell202, "8005550199")}};
    test::writeScene(path("late.tmp.wav"), scene);
    std::filesystem::rename(path("late.tmp.wav"), late);

    std::memset(buf, 0x55, sizeof buf);
    int32_t n = 0;
    EXPECT_TRUE(cidbox::test::waitUntil(
        [&] {
            const int32_t first = lib.receiveCID(0, buf); // the file has nothing on line 0
            EXPECT_TRUE(first == -1 || first == 0) << first;
            n = lib.receiveCID(1, buf);
            return n > 0;
        },
        kPatience, 5ms));
    ASSERT_EQ(n, 10);
    EXPECT_STREQ(buf, "8005550199");
    for (std::size_t i = CIDBOX_BUFFER_SIZE; i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], 0x55);
    // No BX_Free: unloading must stop the reader thread by itself.
    EXPECT_EQ(lib.close(), 0);
    ::unsetenv("CIDBOX_DEVICE");
}

struct DecodeCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> want; // lines of standard output, in order
};

TEST_F(AudioProcess, DecodePrintsEveryMessageOfEveryFile)
{
    ts::Scene stereo{16000, 2, 4, {}};
    stereo.parts = {
        {0, 0.3, callOf(ts::CallStandard::Bell202, "5551234", "SMITH JOHN", "03211405")},
        {1, 2.0, callOf(ts::CallStandard::Dtmf, "4567")}};
    auto withheld = callOf(ts::CallStandard::V23, "");
    withheld.fields.numberAbsent = 'P';
    auto broken = callOf(ts::CallStandard::Bell202, "5550000");
    broken.corruption = ts::Corruption::BadChecksum;
    ts::Scene mono{8000, 1, 4, {}};
    mono.parts = {{0, 0.5, withheld}, {0, 2.5, broken}};
    test::writeScene(path("stereo.wav"), stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_32);
    test::writeScene(path("mono.flac"), mono, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string s = path("stereo.wav"), m = path("mono.flac");

    const std::vector<DecodeCase> cases = {
        {"text",
         {s, m},
         {s + "\t0\t0.300\tbell202\t5551234\tSMITH JOHN\t03-21 14:05",
          s + "\t1\t2.000\tdtmf\t4567\t-\t-", m + "\t0\t0.500\tv23\tP\t-\t-"}},
        {"json",
         {"--json", m},
         {"{\"file\":\"" + m +
          "\",\"channel\":0,\"offset\":0.500,\"standard\":\"v23\",\"accepted\":true,"
          "\"number\":\"P\",\"name\":\"\",\"datetime\":\"\"}"}},
        {"all",
         {"--all", m},
         {m + "\t0\t0.500\tv23\tP\t-\t-", m + "\t0\t2.500\tbell202\trejected: "}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto p = env_.start(cidboxCommand(), args);
        const auto status = p.waitExit(kPatience);
        ASSERT_TRUE(status && status->ok()) << p.stderrText();
        const std::string out = p.stdoutText();
        std::vector<std::string> lines = linesWith(out, "");
        ASSERT_EQ(lines.size(), c.want.size()) << out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Offsets are where the decoder places the burst's start: within
            // a few milliseconds of where it was put.
            const std::string& w = c.want[i];
            const auto tab = [](const std::string& t, int n) {
                std::size_t at = 0;
                for (int k = 0; k < n; ++k)
                    at = t.find('\t', at) + 1;
                return at;
            };
            if (c.args[0] == std::string("--json")) {
                EXPECT_EQ(lines[i].substr(0, lines[i].find("\"offset\"")),
                          w.substr(0, w.find("\"offset\"")));
                EXPECT_EQ(lines[i].substr(lines[i].find("\"standard\"")),
                          w.substr(w.find("\"standard\"")));
                continue;
            }
            EXPECT_EQ(lines[i].substr(0, tab(lines[i], 2)), w.substr(0, tab(w, 2))) << lines[i];
            const double got = std::stod(lines[i].substr(tab(lines[i], 2)));
            EXPECT_NEAR(got, std::stod(w.substr(tab(w, 2))), 0.05) << lines[i];
            EXPECT_EQ(lines[i].substr(tab(lines[i], 3), w.size() - tab(w, 3)), w.substr(tab(w, 3)))
                << lines[i];
        }
    }
}

TEST_F(AudioProcess, DecodeGoesOnPastAFileItCannotReadAndSaysSo)
{
    ts::Scene one{8000, 1, 2, {}};
    one.parts = {{0, 0.2, callOf(ts::CallStandard::Bell202, "5551234")}};
    test::writeScene(path("one.wav"), one);
    cidbox::test::writeFile(path("text.wav"), "not a sound file");
    auto p = env_.start(cidboxCommand(),
                        {"decode", path("missing.wav"), path("text.wav"), path("one.wav")});
    const auto status = p.waitExit(kPatience);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 1);
    EXPECT_NE(p.stdoutText().find("\t5551234\t"), std::string::npos) << p.stdoutText();
    EXPECT_NE(p.stderrText().find(path("missing.wav") + ": cannot open the file"),
              std::string::npos)
        << p.stderrText();
    EXPECT_NE(p.stderrText().find(path("text.wav") + ": not a sound file"), std::string::npos)
        << p.stderrText();

    auto none = env_.start(cidboxCommand(), {"decode"});
    const auto usage = none.waitExit(kPatience);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->code, 2);
}

} // namespace
} // namespace cidbox::audio
