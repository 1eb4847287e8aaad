// SPDX-License-Identifier: MIT
// A sound file (WAV, FLAC, anything libsndfile reads) as a sample source,
// replayed at its real-time pace: programs see a call when it happens in
// the recording, counted from the moment the file was opened.
#include "sample_source.h"

#include "core/errno_text.h"
#include "core/unique_fd.h"

#include <sndfile.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::audio {
namespace {

using Clock = std::chrono::steady_clock;

// Opens sound files and plays them through a FileSource that holds back each piece until its time
// on a steady clock. openSoundFile vets the file, its rate and its channel count and describes the
// format; FileSource::open takes over the handle and restarts the clock. A read needs a successful
// open before it, and takes its timing from the running count of frames.
std::string subtypeName(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return "8-bit";
    case SF_FORMAT_PCM_16:
        return "16-bit";
    case SF_FORMAT_PCM_24:
        return "24-bit";
    case SF_FORMAT_PCM_32:
        return "32-bit";
    case SF_FORMAT_FLOAT:
        return "float";
    case SF_FORMAT_DOUBLE:
        return "double";
    default:
        return "coded";
    }
}

std::string containerName(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return "WAV";
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_AIFF:
        return "AIFF";
    case SF_FORMAT_OGG:
        return "Ogg";
    default:
        return "sound file";
    }
}

class FileSource final : public SampleSource {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    ~FileSource() override { close(); }

    bool open(std::string& why) override
    {
        // Releases the handle of an earlier open, which would leak when file_ is overwritten.
        close();
        SoundFile f = openSoundFile(path_, why);
        if (!f.file)
            return false;
        file_ = f.file;
        format_ = f.format;
        // The count and the clock restart together because read works out each due time from both.
        framesRead_ = 0;
        start_ = Clock::now();
        return true;
    }

    const SourceFormat& format() const override { return format_; }

    Read read(std::vector<float>& samples, std::size_t maxFrames, int wakeFd,
              std::string& why) override
    {
        // Asks for one frame at least: a request for none would return 0 and look like the end of
        // the file.
        const std::size_t frames = maxFrames > 0 ? maxFrames : 1;
        samples.resize(frames * static_cast<std::size_t>(format_.channels));
        const sf_count_t got =
            sf_readf_float(file_, samples.data(), static_cast<sf_count_t>(frames));
        if (got <= 0) {
            if (sf_error(file_) != SF_ERR_NO_ERROR) {
                why = std::string("cannot read the file: ") + sf_strerror(file_);
                return Read::Failed;
            }
            return Read::Ended;
        }
        // The last piece may be shorter than asked for, so the vector is cut to the frames really
        // read.
        samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(format_.channels));
        // Counting from the start keeps delays from adding up: at 8000 Hz, two pieces of 800
        // frames are due 0.1 and 0.2 seconds after start_, however late the first was taken.
        framesRead_ += static_cast<std::size_t>(got);
        // The piece is given when its last sample would have been heard.
        const auto due =
            start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         static_cast<double>(framesRead_) / format_.rate));
        // A signal or an early timeout only leads to another look at the clock, with the time left
        // worked out afresh.
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            if (left <= 0)
                return Read::Data;
            pollfd p{wakeFd, POLLIN, 0};
            // The cast drops part of a millisecond, so one is added to avoid waking too soon: 4.7
            // ms left becomes 4 and waits 5.
            const int n = ::poll(&p, 1, static_cast<int>(left) + 1);
            // The piece just read is given up here: the file position and framesRead_ have already
            // moved past it.
            if (n > 0)
                return Read::Stopped;
            if (n < 0 && errno != EINTR) {
                why = std::string("waiting failed: ") + errnoText(errno);
                return Read::Failed;
            }
        }
    }

    void close() override
    {
        if (file_ != nullptr)
            sf_close(file_);
        // Makes a second close harmless, as when the destructor follows an explicit one.
        file_ = nullptr;
    }

private:
    const std::string path_;
    SNDFILE* file_ = nullptr;
    SourceFormat format_;
    std::size_t framesRead_ = 0;
    Clock::time_point start_;
};

} // namespace

// On success the caller owns the handle and must sf_close it; on failure the handle is null and
// why says what happened.
SoundFile openSoundFile(const std::string& path, std::string& why)
{
    // Opened non-blocking and checked first: a FIFO or a device under that
    // name would otherwise block the reader, and stopping with it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        why = std::string("cannot open the file: ") + errnoText(errno);
        return {};
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return {};
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    SF_INFO info{};
    SNDFILE* f = sf_open_fd(fd.release(), SFM_READ, &info, SF_TRUE); // closes fd, also on failure
    if (f == nullptr) {
        // There is no handle to ask, and with null libsndfile reports why the last open failed.
        why = std::string("not a sound file libsndfile reads: ") + sf_strerror(nullptr);
        return {};
    }
    // The descriptor now belongs to f, so each refusal from here on has to close f itself.
    if (info.samplerate < 8000 || info.samplerate > 48000) {
        sf_close(f);
        why = "its rate of " + std::to_string(info.samplerate) + " Hz is outside 8000 to 48000 Hz";
        return {};
    }
    if (info.channels < 1) {
        sf_close(f);
        why = "it has no channels";
        return {};
    }
    SoundFile out;
    out.file = f;
    out.frames = info.frames;
    out.format.rate = info.samplerate;
    out.format.channels = info.channels;
    out.format.sampleFormat = containerName(info.format) + " " + subtypeName(info.format);
    return out;
}

std::unique_ptr<SampleSource> makeFileSource(std::string path)
{
    return std::make_unique<FileSource>(std::move(path));
}

} // namespace cidbox::audio
