// SPDX-License-Identifier: MIT
// Figures of the audio backend, run by hand (not a test):
//  - latency: from the end of a caller-ID burst in a recording replayed at
//    its real-time pace to its number in BX_ReceiveCID of the real
//    libcidbox.so.1, polled every millisecond;
//  - CPU: 16 lines at 48 kHz replayed in real time, as a share of one core,
//    with the real decoder on lines of noise alone and with a call on each
//    line and, side by side, with a decoder that does nothing (the cost of
//    reading, pacing and splitting the channels).
//
//   audio_backend_bench [--seconds S] [--calls N] [--cpu-only]
#include "audio_backend_impl.h"

#include "cidbox.h"

#include "audio_fixtures.h"
#include "call_recordings.h"

#include <cidbox_test/bound_driver.h>
#include <cidbox_test/paths.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace cidbox;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace ts = cidbox::testsignal;

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class NullDecoder final : public audio::ChannelDecoder {
public:
    void feed(const float*, std::size_t, std::vector<audio::Message>&) override {}
    void flush(std::vector<audio::Message>&) override {}
    double levelDbfs() const override { return -120; }
    bool idle() const override { return true; } // as the real one between calls
};

struct Latency {
    std::string standard;
    std::vector<double> ms;
    int missed = 0;
};

// One recording per standard with `calls` calls about 1.5 s apart; each number is
// waited for through the library and timed against the end of its burst.
std::vector<Latency> measureLatency(const std::string& dir, int calls)
{
    const std::filesystem::path library = cidbox::test::realLibrary();
    cidbox::test::BoundDriver lib(library);
    if (!lib.ok()) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), lib.error().c_str());
        std::exit(1);
    }
    const auto init = lib.init;
    const auto receive = lib.receiveCID;
    const auto release = lib.release;
    std::vector<Latency> out;
    const std::pair<ts::CallStandard, const char*> standards[] = {
        {ts::CallStandard::Bell202, "Bell 202 MDMF"},
        {ts::CallStandard::V23, "V.23 MDMF"},
        {ts::CallStandard::Dtmf, "DTMF A...C"}};
    for (const auto& [standard, name] : standards) {
        ts::Scene scene{8000, 1, 1.5 * calls + 1, {}};
        std::vector<std::string> numbers;
        for (int i = 0; i < calls; ++i) {
            numbers.push_back("55512" + std::to_string(10 + i));
            // Each call a little later against the pieces the file is read in.
            scene.parts.push_back(
                {0, 0.3 + 1.5 * i + 0.0021 * i, audio::test::callOf(standard, numbers.back())});
        }
        const std::string file = dir + "/latency.wav";
        audio::test::writeScene(file, scene);
        ::setenv("CIDBOX_DEVICE", ("audio:file:" + file).c_str(), 1);
        Latency l{name, {}, 0};
        const auto start = Clock::now();
        init();
        std::size_t next = 0;
        const auto until = start + std::chrono::duration<double>(scene.seconds + 2);
        while (next < numbers.size() && Clock::now() < until) {
            char buf[CIDBOX_BUFFER_SIZE];
            if (receive(0, buf) > 0) {
                const auto at = std::chrono::duration<double>(Clock::now() - start).count();
                while (next < numbers.size() && numbers[next] != buf) {
                    ++l.missed;
                    ++next;
                }
                if (next < numbers.size()) {
                    l.ms.push_back(
                        (at - audio::test::burstEnd(scene.parts[next], scene.sampleRate)) * 1000);
                    ++next;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        l.missed += static_cast<int>(numbers.size() - next);
        release();
        out.push_back(l);
    }
    lib.close();
    return out;
}

// A box of 16 lines that never answers anything, for the cost of the poll alone.
class IdleBackend final : public Backend {
public:
    void init() override {}
    void setType(int32_t) override {}
    int32_t lineCount() override { return 16; }
    int32_t receive(int32_t, char[CIDBOX_BUFFER_SIZE]) override { return 0; }
    void release() override {}
};

enum class Load { PollOnly, Plumbing, Decoding };

// Share of one core while 16 lines at 48 kHz play for `seconds`.
double measureCpu(const std::string& file, double seconds, Load load)
{
    audio::BackendOptions o;
    if (load == Load::Plumbing)
        o.decoders = [](double) { return std::make_unique<NullDecoder>(); };
    std::unique_ptr<Backend> b =
        load == Load::PollOnly
            ? std::make_unique<IdleBackend>()
            : audio::makeAudioBackendWith(
                  {{audio::SourceSpec::Kind::File, file, 0, "file:" + file}}, std::move(o));
    b->init();
    std::this_thread::sleep_for(500ms); // past the start
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    // A poll every 20 ms, as dial does.
    while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
        char buf[CIDBOX_BUFFER_SIZE];
        for (int line = 0; line < b->lineCount(); ++line)
            b->receive(line, buf);
        std::this_thread::sleep_for(20ms);
    }
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    b->release();
    return cpu / wall * 100;
}

int run(int argc, char** argv)
{
    double seconds = 20;
    int calls = 10;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--cpu-only") == 0 || std::strcmp(argv[i], "--plumbing-only") == 0)
            calls = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--calls") == 0)
            calls = std::atoi(argv[i + 1]);
    }
    char tmpl[] = "/tmp/cidbox-audio-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

    if (calls > 0)
        std::printf(
            "latency, end of burst to BX_ReceiveCID (real library, recording at real-time pace, "
            "polled every 1 ms), %d calls each:\n",
            calls);
    for (const Latency& l : calls > 0 ? measureLatency(dir, calls) : std::vector<Latency>{}) {
        std::vector<double> ms = l.ms;
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) {
            std::printf("  %-14s no number delivered (%d missed)\n", l.standard.c_str(), l.missed);
            continue;
        }
        std::printf("  %-14s median %6.1f ms  max %6.1f ms  (%d missed)\n", l.standard.c_str(),
                    ms[ms.size() / 2], ms.back(), l.missed);
    }

    ts::Scene scene{48000, 16, seconds + 2, {}};
    for (int line = 0; line < 16; ++line)
        scene.parts.push_back(
            {line, 1.0 + 0.3 * line, audio::test::callOf(ts::CallStandard::Bell202, "5551234")});
    const std::string file = dir + "/sixteen.wav";
    audio::test::writeScene(file, scene, SF_FORMAT_WAV | SF_FORMAT_PCM_16, -40);
    // The same lines without calls: the cost of listening alone.
    scene.parts.clear();
    const std::string quietFile = dir + "/sixteen-quiet.wav";
    audio::test::writeScene(quietFile, scene, SF_FORMAT_WAV | SF_FORMAT_PCM_16, -40);
    const double poll = measureCpu(file, seconds, Load::PollOnly);
    const double plumbing = measureCpu(file, seconds, Load::Plumbing);
    const bool plumbingOnly = argc > 1 && std::strcmp(argv[argc - 1], "--plumbing-only") == 0;
    const double quiet = plumbingOnly ? 0 : measureCpu(quietFile, seconds, Load::Decoding);
    const double real = plumbingOnly ? 0 : measureCpu(file, seconds, Load::Decoding);
    std::printf("CPU, 16 lines at 48 kHz replayed for %.0f s (share of one core, whole process):\n",
                seconds);
    std::printf("  the 20 ms poll of 16 lines alone  %5.2f %%\n", poll);
    std::printf("  reading, pacing, splitting only   %5.2f %%\n", plumbing);
    std::printf("  the decoder on every line, noise  %5.2f %%\n", quiet);
    std::printf("  the same with a call on each line %5.2f %%\n", real);
    std::filesystem::remove_all(dir);
    return 0;
}

} // namespace

// A failure (a bad argument, a file that cannot be written) ends the run
// with its reason.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "audio_backend_bench: %s\n", e.what());
        return 1;
    }
}
