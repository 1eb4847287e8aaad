// SPDX-License-Identifier: MIT
// Test signals written to sound files and raw capture files, and a private
// ALSA configuration whose capture device "cidtest" plays a raw file through
// ALSA's file plugin (no sound card needed). Its name takes arguments, as a
// real card's does: cidtest:FILE=NAME,RATE=8000,FORMAT=S16_LE,CHANNELS=2
// plays DIR/NAME.raw as a device whose only rate, format and channel count
// are those; a missing NAME.raw is a device that cannot be opened.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cidbox::audio::test {

// One channel: `seconds` of silence with a 10 ms pulse at `level` starting
// at each given time.
inline std::vector<float> pulses(double rate, double seconds,
                                 const std::vector<std::pair<double, float>>& marks)
{
    std::vector<float> s(static_cast<std::size_t>(rate * seconds), 0.0f);
    for (const auto& [at, level] : marks) {
        const auto first = static_cast<std::size_t>(at * rate);
        const auto n = static_cast<std::size_t>(rate / 100);
        for (std::size_t i = first; i < first + n && i < s.size(); ++i)
            s[i] = level;
    }
    return s;
}

inline std::vector<float> interleave(const std::vector<std::vector<float>>& channels)
{
    std::vector<float> out;
    if (channels.empty())
        return out;
    const std::size_t frames = channels[0].size();
    out.reserve(frames * channels.size());
    for (std::size_t f = 0; f < frames; ++f)
        for (const auto& c : channels)
            out.push_back(f < c.size() ? c[f] : 0.0f);
    return out;
}

// format: SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ...
inline void writeSoundFile(const std::string& path, int rate, int format,
                           const std::vector<std::vector<float>>& channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const std::vector<float> all = interleave(channels);
    sf_writef_float(f, all.data(), static_cast<sf_count_t>(channels[0].size()));
    sf_close(f);
}

// Raw interleaved samples as the ALSA file plugin plays them.
inline void writeRaw(const std::string& path, const std::string& format,
                     const std::vector<std::vector<float>>& channels)
{
    const std::vector<float> all = interleave(channels);
    std::string bytes;
    for (float x : all) {
        if (format == "FLOAT_LE") {
            bytes.append(reinterpret_cast<const char*>(&x), sizeof x);
        } else if (format == "S32_LE") {
            const auto v = static_cast<int32_t>(std::lround(static_cast<double>(x) * 2147483647.0));
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        } else {
            const auto v = static_cast<int16_t>(std::lround(static_cast<double>(x) * 32767.0));
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes the configuration into DIR and points ALSA_CONFIG_PATH at it.
inline std::string useTestAlsaConfig(const std::string& dir)
{
    std::string conf = dir + "/asound.conf";
    std::ofstream(conf) << R"(
pcm.cidtest {
    @args [ FILE RATE FORMAT CHANNELS ]
    @args.FILE { type string }
    @args.RATE { type integer default 8000 }
    @args.FORMAT { type string default S16_LE }
    @args.CHANNELS { type integer default 1 }
    type plug
    slave {
        pcm {
            type file
            slave.pcm null
            file "/dev/null"
            infile { @func concat strings [ ")" +
                               dir + R"(/" $FILE ".raw" ] }
            format raw
        }
        rate $RATE
        format $FORMAT
        channels $CHANNELS
    }
}
)";
    ::setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1);
    return conf;
}

inline std::string testDevice(const std::string& file, int rate, const std::string& format,
                              int channels)
{
    return "cidtest:FILE=" + file + ",RATE=" + std::to_string(rate) + ",FORMAT=" + format +
           ",CHANNELS=" + std::to_string(channels);
}

} // namespace cidbox::audio::test
