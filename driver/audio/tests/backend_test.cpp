// SPDX-License-Identifier: MIT
// The audio backend's plumbing with a stand-in decoder: real sound files,
// real ALSA capture (through ALSA's file plugin), lines in the order of the
// sources and their channels, only accepted messages, recovery of a source
// that is missing, the queue of each line, the status file.
#include "audio_backend_impl.h"

#include "cidbox.h"

#include "audio_fixtures.h"
#include "audio_status.h"
#include "stand_in_decoder.h"

#include "cidbox_test/temp_dir.h"
#include "cidbox_test/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <thread>

namespace cidbox::audio {
namespace {

using namespace std::chrono_literals;
using test::StandInDecoder;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 10s; // generous for a loaded machine

float v(int number)
{
    return StandInDecoder::valueFor(number);
}

SourceSpec fileSpec(const std::string& path, int channels = 0)
{
    return {SourceSpec::Kind::File, path, channels, "file:" + path};
}

SourceSpec alsaSpec(const std::string& name, int channels = 0)
{
    return {SourceSpec::Kind::Alsa, name, channels, name};
}

class AudioBackendTest : public ::testing::Test {
protected:
    void SetUp() override { test::useTestAlsaConfig(dir_.path().string()); }

    std::string path(const std::string& name) const { return dir_.file(name).string(); }

    std::unique_ptr<Backend> backend(const std::vector<SourceSpec>& specs)
    {
        BackendOptions o;
        o.decoders = StandInDecoder::factory();
        o.timings.backoffFirst = 20ms;
        o.timings.backoffMax = 100ms;
        o.timings.statusEvery = 50ms;
        o.statusFolder = dir_.makeDir("run").string();
        return makeAudioBackendWith(specs, std::move(o));
    }

    // Polls every line as the programs do (but stopping at nothing) and
    // collects the numbers until `done` holds.
    static bool collect(Backend& b, std::map<int, std::vector<std::string>>& got,
                        const std::function<bool()>& done)
    {
        return cidbox::test::waitUntil(
            [&] {
                for (int line = 0; line < b.lineCount(); ++line) {
                    char buf[CIDBOX_BUFFER_SIZE];
                    while (b.receive(line, buf) > 0)
                        got[line].push_back(buf);
                }
                return done();
            },
            kPatience, 5ms);
    }

    cidbox::test::TempDir dir_{"audio"};
};

TEST_F(AudioBackendTest, EachChannelOfEachSourceIsALineInOrder)
{
    // Two files and two capture devices of different rates, formats and
    // channel counts. The 1.5 s file is the clock: when its last mark has
    // come, every other source has long been heard in full.
    test::writeSoundFile(path("a.wav"), 16000, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                         {test::pulses(16000, 1.5, {{0.2, v(601)}, {1.2, v(699)}}),
                          test::pulses(16000, 1.5, {{0.3, v(602)}, {0.5, -0.9f}})});
    test::writeSoundFile(path("b.flac"), 8000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                         {test::pulses(8000, 0.6, {{0.1, v(603)}})});
    test::writeRaw(
        path("c.raw"), "S16_LE",
        {test::pulses(8000, 3, {{0.1, v(604)}}), test::pulses(8000, 3, {{0.2, v(605)}})});
    test::writeRaw(path("d.raw"), "FLOAT_LE", {test::pulses(48000, 3, {{0.1, v(606)}})});
    auto b = backend({fileSpec(path("a.wav")), fileSpec(path("b.flac")),
                      alsaSpec(test::testDevice("c", 8000, "S16_LE", 2)),
                      alsaSpec(test::testDevice("d", 48000, "FLOAT_LE", 1))});
    b->init();
    ASSERT_EQ(b->lineCount(), 6);
    std::map<int, std::vector<std::string>> got;
    ASSERT_TRUE(collect(*b, got, [&] { return got[0].size() >= 2; })) << got.size();
    const std::map<int, std::vector<std::string>> want = {
        {0, {"601", "699"}}, {1, {"602"}}, {2, {"603"}}, {3, {"604"}}, {4, {"605"}}, {5, {"606"}}};
    EXPECT_EQ(got, want);
    b->release();
}

TEST_F(AudioBackendTest, CaptureDeviceInEveryFormatAndRate)
{
    struct Case {
        const char* format;
        int rate;
    };
    for (const Case c : {Case{"S16_LE", 8000}, Case{"S32_LE", 11025}, Case{"FLOAT_LE", 22050},
                         Case{"S16_LE", 44100}, Case{"S32_LE", 48000}}) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.rate));
        test::writeRaw(
            path("dev.raw"), c.format,
            {test::pulses(c.rate, 3, {{0.25, v(777)}}), test::pulses(c.rate, 3, {{0.5, v(778)}})});
        const SourceSpec spec = alsaSpec(test::testDevice("dev", c.rate, c.format, 2));
        auto b = backend({spec});
        b->init();
        ASSERT_EQ(b->lineCount(), 2);
        std::map<int, std::vector<std::string>> got;
        EXPECT_TRUE(collect(*b, got, [&] { return got[0].size() == 1 && got[1].size() == 1; }));
        EXPECT_EQ(got[0], std::vector<std::string>{"777"});
        EXPECT_EQ(got[1], std::vector<std::string>{"778"});
        const std::string report = statusReport({spec}, path("run"));
        EXPECT_NE(report.find("open, " + std::to_string(c.rate) + " Hz, 2 channels"),
                  std::string::npos)
            << report;
        b->release();
    }
}

TEST_F(AudioBackendTest, FileIsHeardAtItsRealTimePace)
{
    test::writeSoundFile(path("call.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         {test::pulses(8000, 1.2, {{0.8, v(640)}})});
    const auto start = Clock::now();
    auto b = backend({fileSpec(path("call.wav"))});
    b->init();
    char buf[CIDBOX_BUFFER_SIZE];
    std::string number;
    ASSERT_TRUE(cidbox::test::waitUntil(
        [&] {
            const int32_t n = b->receive(0, buf);
            EXPECT_GE(n, 0);
            if (n > 0)
                number = buf;
            return n > 0;
        },
        kPatience, 2ms));
    const auto after = Clock::now() - start;
    EXPECT_EQ(number, "640");
    // The pulse ends 0.81 s into the recording: not a moment before.
    EXPECT_GE(after, 810ms);
    // The recording has ended: the line stays quiet, it does not fail.
    const std::string report = [&] {
        std::string r;
        cidbox::test::waitUntil(
            [&] {
                r = statusReport({fileSpec(path("call.wav"))}, path("run"));
                return r.find("ended") != std::string::npos;
            },
            kPatience);
        return r;
    }();
    EXPECT_NE(report.find("file:" + path("call.wav") + ": ended"), std::string::npos) << report;
    EXPECT_EQ(b->receive(0, buf), 0);
}

TEST_F(AudioBackendTest, MissingSourceAnswersMinusOneAndIsOpenedWhenItAppears)
{
    struct Case {
        const char* what;
        SourceSpec spec;
        int lines;
        std::function<void()> appear;
    };
    const std::vector<Case> cases = {
        {"file", fileSpec(path("late.wav")), 1,
         [&] {
             test::writeSoundFile(path("late.tmp.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  {test::pulses(8000, 0.5, {{0.1, v(611)}})});
             std::filesystem::rename(path("late.tmp.wav"), path("late.wav"));
         }},
        {"file with its channel count", fileSpec(path("late2.wav"), 2), 2,
         [&] {
             test::writeSoundFile(
                 path("late2.tmp.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                 {test::pulses(8000, 0.5, {}), test::pulses(8000, 0.5, {{0.1, v(611)}})});
             std::filesystem::rename(path("late2.tmp.wav"), path("late2.wav"));
         }},
        {"capture device", alsaSpec(test::testDevice("late", 8000, "S16_LE", 1)), 1,
         [&] {
             test::writeRaw(path("late.tmp.raw"), "S16_LE",
                            {test::pulses(8000, 3, {{0.1, v(611)}})});
             std::filesystem::rename(path("late.tmp.raw"), path("late.raw"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = backend({c.spec});
        b->init();
        ASSERT_EQ(b->lineCount(), c.lines);
        char buf[CIDBOX_BUFFER_SIZE];
        for (int line = 0; line < c.lines; ++line)
            EXPECT_EQ(b->receive(line, buf), -1);
        const std::string down = statusReport({c.spec}, path("run"));
        EXPECT_NE(down.find(": down"), std::string::npos) << down;
        c.appear();
        std::map<int, std::vector<std::string>> got;
        EXPECT_TRUE(collect(*b, got, [&] { return !got[c.lines - 1].empty(); }));
        EXPECT_EQ(got[c.lines - 1], std::vector<std::string>{"611"});
        b->release();
    }
}

// A device the test unplugs and plugs in again: after each open it gives one
// number's pulse (601, 602, ...), then silence.
struct Socket {
    std::atomic<bool> plugged{true};
    std::atomic<int> reads{0};
    std::atomic<int> failedOpens{0};
};

class UnpluggableSource final : public SampleSource {
public:
    explicit UnpluggableSource(Socket& socket) : socket_(socket) {}
    bool open(std::string& why) override
    {
        if (!socket_.plugged) {
            ++socket_.failedOpens;
            why = "no such device";
            return false;
        }
        pulse_ = true;
        return true;
    }
    const SourceFormat& format() const override { return format_; }
    Read read(std::vector<float>& samples, std::size_t maxFrames, int wakeFd,
              std::string& why) override
    {
        if (!socket_.plugged) {
            why = "the device went away";
            return Read::Failed;
        }
        pollfd p{wakeFd, POLLIN, 0};
        if (::poll(&p, 1, 2) > 0)
            return Read::Stopped;
        samples.assign(maxFrames, 0.0f);
        if (pulse_)
            samples[maxFrames / 2] = v(600 + ++pulses_);
        pulse_ = false;
        ++socket_.reads;
        return Read::Data;
    }
    void close() override {}

private:
    Socket& socket_;
    SourceFormat format_{8000, 1, "S16_LE"};
    bool pulse_ = false;
    int pulses_ = 0;
};

TEST_F(AudioBackendTest, UnpluggedDeviceGivesItsQueueThenMinusOneAndComesBack)
{
    Socket socket;
    BackendOptions o;
    o.decoders = StandInDecoder::factory();
    o.timings.backoffFirst = 20ms;
    o.timings.backoffMax = 40ms;
    o.sources = [&](const SourceSpec&) { return std::make_unique<UnpluggableSource>(socket); };
    auto b = makeAudioBackendWith({alsaSpec("hw:1,0")}, std::move(o));
    b->init();
    // The second read has begun: the first one's number is in the queue.
    ASSERT_TRUE(cidbox::test::waitUntil([&] { return socket.reads >= 2; }, kPatience));
    socket.plugged = false;
    ASSERT_TRUE(cidbox::test::waitUntil([&] { return socket.failedOpens >= 1; }, kPatience));
    char buf[CIDBOX_BUFFER_SIZE];
    ASSERT_EQ(b->receive(0, buf), 3);
    EXPECT_STREQ(buf, "601");
    EXPECT_EQ(b->receive(0, buf), -1);
    socket.plugged = true;
    std::vector<int32_t> answers;
    ASSERT_TRUE(cidbox::test::waitUntil(
        [&] {
            answers.push_back(b->receive(0, buf));
            return answers.back() > 0;
        },
        kPatience));
    EXPECT_STREQ(buf, "602");
    // Once open again it answers 0, never -1, until its number.
    const auto firstOk = std::find(answers.begin(), answers.end(), 0);
    EXPECT_EQ(std::find(firstOk, answers.end(), -1), answers.end());
    b->release();
}

TEST_F(AudioBackendTest, EveryNumberTheDecoderGivesIsACall)
{
    // The decoder has told a repeated message from a new call already: the
    // same number twice close together is two calls here, in order.
    test::writeSoundFile(path("twice.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         {test::pulses(8000, 0.8, {{0.1, v(611)}, {0.2, v(611)}, {0.3, v(612)}})});
    auto b = backend({fileSpec(path("twice.wav"))});
    b->init();
    std::map<int, std::vector<std::string>> got;
    ASSERT_TRUE(collect(*b, got, [&] { return got[0].size() >= 3; }));
    EXPECT_EQ(got[0], (std::vector<std::string>{"611", "611", "612"}));
    b->release();
}

TEST_F(AudioBackendTest, FilesThatAreNoRecordingAnswerMinusOneAndSayWhy)
{
    // A FIFO would block a reader that opened it plainly, and stopping with it.
    ASSERT_EQ(::mkfifo(path("fifo.wav").c_str(), 0600), 0);
    cidbox::test::writeFile(path("text.wav"), "not a sound file");
    test::writeSoundFile(path("fast.wav"), 96000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         {test::pulses(96000, 0.5, {})});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fifo.wav", "not a regular file"},
        {"text.wav", "not a sound file libsndfile reads"},
        {"fast.wav", "its rate of 96000 Hz is outside 8000 to 48000 Hz"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        const SourceSpec spec = fileSpec(path(name));
        auto b = backend({spec});
        b->init();
        char buf[CIDBOX_BUFFER_SIZE];
        EXPECT_EQ(b->receive(0, buf), -1);
        const std::string report = statusReport({spec}, path("run"));
        EXPECT_NE(report.find(": down; line 0; last error: " + why), std::string::npos) << report;
        b->release();
    }
}

TEST_F(AudioBackendTest, CaptureDevicesThatDoNotExistAnswerMinusOneBesideASourceThatWorks)
{
    test::writeSoundFile(path("ok.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         {test::pulses(8000, 0.6, {{0.2, v(631)}})});
    for (const std::string name : {"hw:CARD=Nowhere,DEV=0", "plughw:7,0", "nosuchdevice"}) {
        SCOPED_TRACE(name);
        const std::vector<SourceSpec> specs = {alsaSpec(name, 2), fileSpec(path("ok.wav"))};
        auto b = backend(specs);
        b->init();
        ASSERT_EQ(b->lineCount(), 3);
        std::map<int, std::vector<std::string>> got;
        ASSERT_TRUE(collect(*b, got, [&] { return !got[2].empty(); }));
        EXPECT_EQ(got[2], std::vector<std::string>{"631"});
        char buf[CIDBOX_BUFFER_SIZE];
        EXPECT_EQ(b->receive(0, buf), -1);
        EXPECT_EQ(b->receive(1, buf), -1);
        const std::string report = statusReport(specs, path("run"));
        EXPECT_NE(report.find(name + "@2: down; lines 0 to 1; last error: cannot open the capture "
                                     "device: "),
                  std::string::npos)
            << report;
        b->release();
    }
}

TEST_F(AudioBackendTest, FileRemovedWhileItPlaysIsHeardToItsEndAndThenLookedFor)
{
    const auto write = [&] {
        test::writeSoundFile(path("gone.tmp.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                             {test::pulses(8000, 1.2, {{0.1, v(641)}, {1.0, v(642)}})});
        std::filesystem::rename(path("gone.tmp.wav"), path("gone.wav"));
    };
    write();
    auto b = backend({fileSpec(path("gone.wav"))});
    b->init();
    std::map<int, std::vector<std::string>> got;
    ASSERT_TRUE(collect(*b, got, [&] { return !got[0].empty(); }));
    std::filesystem::remove(path("gone.wav"));
    // What was opened plays on; once heard to its end the line is quiet.
    ASSERT_TRUE(collect(*b, got, [&] { return got[0].size() >= 2; }));
    EXPECT_EQ(got[0], (std::vector<std::string>{"641", "642"}));
    char buf[CIDBOX_BUFFER_SIZE];
    ASSERT_TRUE(cidbox::test::waitUntil(
        [&] {
            return statusReport({fileSpec(path("gone.wav"))}, path("run")).find(": ended") !=
                   std::string::npos;
        },
        kPatience));
    EXPECT_EQ(b->receive(0, buf), 0);
    // Opened afresh, it is missing until it is there again.
    b->init();
    EXPECT_EQ(b->receive(0, buf), -1);
    write();
    got.clear();
    ASSERT_TRUE(collect(*b, got, [&] { return got[0].size() >= 2; }));
    EXPECT_EQ(got[0], (std::vector<std::string>{"641", "642"}));
    b->release();
}

TEST_F(AudioBackendTest, LinesBeyondTheChannelsOfASourceAnswerMinusOne)
{
    test::writeSoundFile(path("two.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         {test::pulses(8000, 5, {{0.1, v(621)}}), test::pulses(8000, 5, {})});
    test::writeSoundFile(path("one.wav"), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         {test::pulses(8000, 5, {{0.1, v(622)}})});
    auto b = backend({fileSpec(path("two.wav"), 3), fileSpec(path("one.wav"))});
    b->init();
    ASSERT_EQ(b->lineCount(), 4);
    std::map<int, std::vector<std::string>> got;
    ASSERT_TRUE(collect(*b, got, [&] { return !got[0].empty() && !got[3].empty(); }));
    char buf[CIDBOX_BUFFER_SIZE];
    EXPECT_EQ(b->receive(1, buf), 0);
    EXPECT_EQ(b->receive(2, buf), -1);
    EXPECT_EQ(got[3], std::vector<std::string>{"622"});
}

TEST_F(AudioBackendTest, UnreadNumbersKeepTheNewest32InOrder)
{
    std::vector<std::pair<double, float>> marks;
    marks.reserve(40);
    for (int i = 0; i < 40; ++i)
        marks.push_back({0.05 + 0.02 * i, v(600 + i)});
    test::writeRaw(path("many.raw"), "S16_LE", {test::pulses(8000, 4, marks)});
    auto b = backend({alsaSpec(test::testDevice("many", 8000, "S16_LE", 1))});
    b->init();
    // Nobody reads until every mark is heard (the capture runs faster than
    // real time) and the levels are refreshed once more.
    const SourceSpec spec = alsaSpec(test::testDevice("many", 8000, "S16_LE", 1));
    ASSERT_TRUE(cidbox::test::waitUntil(
        [&] { return statusReport({spec}, path("run")).find("40 numbers") != std::string::npos; },
        kPatience));
    std::vector<std::string> got;
    char buf[CIDBOX_BUFFER_SIZE];
    while (b->receive(0, buf) > 0)
        got.push_back(buf);
    std::vector<std::string> want;
    for (int i = 8; i < 40; ++i)
        want.push_back(std::to_string(600 + i));
    EXPECT_EQ(got, want);
    EXPECT_NE(statusReport({spec}, path("run")).find("8 unread numbers dropped"),
              std::string::npos);
}

TEST_F(AudioBackendTest, StatusFileLivesWhileTheBoxIsOpen)
{
    test::writeSoundFile(path("s.wav"), 16000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         {test::pulses(16000, 5, {{0.0, 0.25f}}), test::pulses(16000, 5, {})});
    const std::vector<SourceSpec> specs = {fileSpec(path("s.wav")), alsaSpec("hw:99,0")};
    auto b = backend(specs);
    b->init();
    ASSERT_EQ(b->lineCount(), 3);
    std::string report;
    cidbox::test::waitUntil(
        [&] {
            report = statusReport(specs, path("run"));
            return report.find("open, 16000 Hz, 2 channels, WAV 16-bit; lines 0 to 1") !=
                   std::string::npos;
        },
        kPatience);
    EXPECT_NE(report.find("open, 16000 Hz, 2 channels, WAV 16-bit; lines 0 to 1; last error: none"),
              std::string::npos)
        << report;
    EXPECT_NE(
        report.find("source 1: hw:99,0: down; line 2; last error: cannot open the capture device"),
        std::string::npos)
        << report;
    b->release();
    report = statusReport(specs, path("run"));
    EXPECT_NE(report.find("source 0: file:" + path("s.wav") +
                          ": no program has the box open (the file is there: 16000 Hz, 2 channels, "
                          "WAV 16-bit, 5.0 s); lines 0 to 1"),
              std::string::npos)
        << report;
    EXPECT_NE(
        report.find("source 1: hw:99,0: no program has the box open (the device cannot be opened"),
        std::string::npos)
        << report;
}

} // namespace
} // namespace cidbox::audio
