// SPDX-License-Identifier: MIT
#include "file_decode.h"

#include <sndfile.h>

#include <algorithm>

namespace cidbox::audio {

// Reads a sound file block by block, feeds each channel to its own decoder and returns the
// messages in order of time. A failure to open or read leaves ok false with the error text set;
// the decoders are flushed only after the whole file was read without error.
FileDecodeResult decodeFile(const std::string& path, const DecoderFactory& decoders)
{
    FileDecodeResult result;
    SoundFile f = openSoundFile(path, result.error);
    if (f.file == nullptr)
        return result;
    result.format = f.format;
    const auto channels = static_cast<std::size_t>(f.format.channels);
    std::vector<std::unique_ptr<ChannelDecoder>> lines;
    for (std::size_t c = 0; c < channels; ++c)
        lines.push_back(decoders(f.format.rate));

    constexpr std::size_t kFrames = 16384;
    std::vector<float> samples(kFrames * channels);
    std::vector<float> channel(kFrames);
    std::vector<Message> found;
    long long total = 0;
    // All decoders write into the one found vector, so this must run after each feed or flush, or
    // messages would be credited to the next channel.
    auto collect = [&](std::size_t c) {
        for (auto& m : found)
            result.messages.push_back({static_cast<int>(c), std::move(m)});
        found.clear();
    };
    for (;;) {
        const sf_count_t got =
            sf_readf_float(f.file, samples.data(), static_cast<sf_count_t>(kFrames));
        if (got <= 0)
            break;
        total += got;
        const auto frames = static_cast<std::size_t>(got);
        for (std::size_t c = 0; c < channels; ++c) {
            // A single channel is already contiguous and needs no copy. With two, channel 1 picks
            // samples 1, 3, 5 and so on.
            if (channels == 1) {
                lines[c]->feed(samples.data(), frames, found);
            } else {
                for (std::size_t i = 0; i < frames; ++i)
                    channel[i] = samples[i * channels + c];
                lines[c]->feed(channel.data(), frames, found);
            }
            collect(c);
        }
    }
    // The loop ends alike at the end of the file and on an error; only sf_error tells them apart,
    // and it needs the file still open.
    const bool failed = sf_error(f.file) != SF_ERR_NO_ERROR;
    if (failed)
        result.error = std::string("cannot read the file: ") + sf_strerror(f.file);
    sf_close(f.file);
    if (failed)
        return result;
    for (std::size_t c = 0; c < channels; ++c) {
        lines[c]->flush(found);
        collect(c);
    }
    std::stable_sort(result.messages.begin(), result.messages.end(),
                     [](const FileMessage& a, const FileMessage& b) {
                         if (a.message.offsetSeconds != b.message.offsetSeconds)
                             return a.message.offsetSeconds < b.message.offsetSeconds;
                         return a.channel < b.channel;
                     });
    result.seconds = static_cast<double>(total) / f.format.rate;
    result.ok = true;
    return result;
}

} // namespace cidbox::audio
