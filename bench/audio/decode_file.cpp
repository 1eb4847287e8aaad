// SPDX-License-Identifier: MIT
// Our decoder on recordings, one LineDecoder per channel, as fast as it
// goes: prints one tab-separated line per message (file, line, seconds,
// standard, accepted, number, name, date, reason) and, on stderr, the
// decoding time as a multiple of real time per channel.
#include "audio/line_decoder.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Loads each named file whole, splits it into one buffer per channel and runs a fresh decoder over
// each buffer in turn. The clock covers only the decoder's work; messages gather in a list and are
// printed once it has stopped. Both time totals run over all channels and files, so the closing
// line describes the whole run.
int main(int argc, char** argv)
{
    using namespace cidbox::audio;
    bool all = false;
    double audioSeconds = 0, cpuSeconds = 0;
    for (int a = 1; a < argc; ++a) {
        const std::string path = argv[a];
        // Arguments take effect in order: in "a.wav --all b.wav" rejected messages are printed for
        // b.wav only.
        if (path == "--all") {
            all = true;
            continue;
        }
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
            return 1;
        }
        const auto channels = static_cast<std::size_t>(info.channels);
        std::vector<float> all_samples(static_cast<std::size_t>(info.frames) * channels);
        sf_readf_float(f, all_samples.data(), info.frames);
        sf_close(f);
        std::vector<std::vector<float>> lines(
            channels, std::vector<float>(static_cast<std::size_t>(info.frames)));
        // Samples are interleaved by frame: with 2 channels, frame 3 of channel 1 sits at 3 * 2 +
        // 1 = 7.
        for (std::size_t n = 0; n < static_cast<std::size_t>(info.frames); ++n)
            for (std::size_t c = 0; c < channels; ++c)
                lines[c][n] = all_samples[n * channels + c];
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<Message> out;
            const auto t0 = std::chrono::steady_clock::now();
            LineDecoder d(info.samplerate);
            const std::size_t chunk = 1024;
            // The last piece may be shorter: 2500 samples are fed as 1024, 1024 and 452.
            for (std::size_t i = 0; i < lines[c].size(); i += chunk)
                d.feed(lines[c].data() + i, std::min(chunk, lines[c].size() - i), out);
            // Flushed before the clock is read, so its work is timed and its messages are printed
            // too.
            d.flush(out);
            cpuSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // Counted once per channel: 60 s of stereo adds 120 s.
            audioSeconds += double(info.frames) / info.samplerate;
            for (const Message& m : out) {
                if (!m.accepted && !all)
                    continue;
                std::printf("%s\t%zu\t%.3f\t%s\t%s\t%s\t%s\t%s\t%s\n", path.c_str(), c + 1,
                            m.offsetSeconds, standardName(m.standard),
                            m.accepted ? "ok" : "rejected", m.number.c_str(), m.name.c_str(),
                            m.dateTime.c_str(), m.reason.c_str());
            }
        }
    }
    if (cpuSeconds > 0)
        std::fprintf(stderr, "decoded %.1f s of audio per channel at %.0fx real time\n",
                     audioSeconds, audioSeconds / cpuSeconds);
    return 0;
}
