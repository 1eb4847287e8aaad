// SPDX-License-Identifier: MIT
// Where the samples of one audio source come from: an ALSA capture device or
// a sound file replayed at its real-time pace. A reader thread owns one
// source; every wait in it can be cut short through an eventfd.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cidbox::audio {

struct SourceFormat {
    double rate = 0;          // frames per second, 8000 to 48000
    int channels = 0;         // interleaved in each frame
    std::string sampleFormat; // "S16_LE", "S32_LE", "FLOAT_LE", "FLAC 16-bit"...
};

class SampleSource {
public:
    enum class Read { Data, Stopped, Ended, Failed };

    virtual ~SampleSource() = default;

    // Opens the source; on failure says why (the device is missing, busy,
    // cannot give a usable format...).
    virtual bool open(std::string& why) = 0;
    virtual const SourceFormat& format() const = 0;
    // Waits for the next samples, interleaved, as floats in -1..1; returns
    // Stopped as soon as wakeFd becomes readable. At most `maxFrames`, and
    // as many as there are by the time that many could have come.
    virtual Read read(std::vector<float>& samples, std::size_t maxFrames, int wakeFd,
                      std::string& why) = 0;
    virtual void close() = 0;
};

// Samples are asked for in pieces of about this many milliseconds while a
// burst is being heard on a line: short enough that a number is delivered
// within tens of milliseconds of the end of its burst.
inline constexpr int kPieceMilliseconds = 10;
// While no line hears a burst, in longer pieces: a burst lasts longer than
// one of them, so its end still comes in short pieces, and the reader wakes
// a quarter as often.
inline constexpr int kQuietPieceMilliseconds = 40;

// `channels` 0: as many as the device gives by itself.
std::unique_ptr<SampleSource> makeAlsaSource(std::string device, int channels);
std::unique_ptr<SampleSource> makeFileSource(std::string path);

} // namespace cidbox::audio

struct sf_private_tag; // libsndfile's SNDFILE

namespace cidbox::audio {

// A sound file opened for reading (the caller closes it with sf_close), or
// a null file with the reason in `why`. Shared by the file source and
// `cidbox decode`.
struct SoundFile {
    sf_private_tag* file = nullptr;
    long long frames = 0;
    SourceFormat format;
};
SoundFile openSoundFile(const std::string& path, std::string& why);

} // namespace cidbox::audio
