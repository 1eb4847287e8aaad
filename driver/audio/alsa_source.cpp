// SPDX-License-Identifier: MIT
// An ALSA capture device as a sample source. PipeWire and PulseAudio serve
// their streams through ALSA's plugins, so "default" works on a desktop.
// The device is opened non-blocking and waited on through its poll
// descriptors together with the stop eventfd.
#include "sample_source.h"

#include "core/errno_text.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <poll.h>

namespace cidbox::audio {
namespace {

// A device that gives nothing for this long has stopped (a hung USB device,
// a sound server gone): it is closed and opened again.
constexpr int kSilentDeviceMs = 2000;

// alsa-lib prints its own errors on stderr; ours are clearer and go to the
// status. The handler is set once for the process.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietAlsa); });
}

std::string alsaError(const std::string& what, int err)
{
    std::string why = what + ": " + snd_strerror(err);
    if (err == -EBUSY)
        why += " (in use by another program)";
    return why;
}

class AlsaSource final : public SampleSource {
public:
    AlsaSource(std::string device, int channels) : device_(std::move(device)), wanted_(channels)
    {
        silenceAlsaOnce();
    }
    ~AlsaSource() override { close(); }

    bool open(std::string& why) override
    {
        // The device's own format and channels first: a plug device would
        // otherwise offer any, and converting costs time. Only a device
        // with none of ours (24-bit USB cards) gets ALSA's conversion.
        for (const bool ownFormat : {true, false}) {
            close();
            const int mode = SND_PCM_NONBLOCK | (wanted_ > 0 ? 0 : SND_PCM_NO_AUTO_CHANNELS) |
                             (ownFormat ? SND_PCM_NO_AUTO_FORMAT : 0);
            int err = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_CAPTURE, mode);
            if (err < 0) {
                pcm_ = nullptr;
                why = alsaError("cannot open the capture device", err);
                return false;
            }
            why.clear();
            bool formatMissing = false;
            if (configure(why, formatMissing)) {
                if ((err = snd_pcm_start(pcm_)) >= 0)
                    return true;
                why = alsaError("cannot start capturing", err);
            }
            close();
            if (!formatMissing)
                return false;
        }
        return false;
    }

    const SourceFormat& format() const override { return format_; }

    Read read(std::vector<float>& samples, std::size_t maxFrames, int wakeFd,
              std::string& why) override
    {
        // Woken when the piece asked for is there (a short one while a burst
        // is heard, a long one otherwise), never later than half the buffer.
        const std::size_t want = std::clamp<std::size_t>(maxFrames, 1, bufferFrames_ / 2);
        wakeAt(want);
        for (;;) {
            snd_pcm_sframes_t n = snd_pcm_readi(pcm_, raw_.data(), want);
            if (n > 0) {
                convert(samples, static_cast<std::size_t>(n));
                return Read::Data;
            }
            if (n == -EAGAIN || n == 0) {
                const Read w = waitReady(wakeFd, why);
                if (w != Read::Data)
                    return w;
                continue;
            }
            if (n == -EPIPE || n == -ESTRPIPE) {
                // Nobody read for a while (overrun) or the machine slept:
                // carry on with fresh samples.
                int err = n == -ESTRPIPE ? snd_pcm_resume(pcm_) : -1;
                if (err < 0)
                    err = snd_pcm_prepare(pcm_);
                if (err >= 0)
                    err = snd_pcm_start(pcm_);
                if (err < 0) {
                    why = alsaError("the device stopped", err);
                    return Read::Failed;
                }
                continue;
            }
            why = alsaError("the device went away", static_cast<int>(n));
            return Read::Failed;
        }
    }

    void close() override
    {
        if (pcm_ != nullptr)
            snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

private:
    bool configure(std::string& why, bool& formatMissing)
    {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        int err = snd_pcm_hw_params_any(pcm_, hw);
        if (err >= 0)
            err = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (err < 0) {
            why = alsaError("the device cannot capture interleaved samples", err);
            return false;
        }
        // The device's own format, rate and channel count where they fit:
        // converting in a plugin costs time and, for rates, quality.
        snd_pcm_hw_params_set_rate_resample(pcm_, hw, 0);
        const snd_pcm_format_t formats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE,
                                            SND_PCM_FORMAT_S16_LE};
        format_id_ = SND_PCM_FORMAT_UNKNOWN;
        for (auto f : formats)
            if (snd_pcm_hw_params_test_format(pcm_, hw, f) == 0) {
                format_id_ = f;
                break;
            }
        if (format_id_ == SND_PCM_FORMAT_UNKNOWN ||
            snd_pcm_hw_params_set_format(pcm_, hw, format_id_) < 0) {
            why = "the device gives neither 16-bit, 32-bit nor float samples";
            formatMissing = true;
            return false;
        }

        unsigned channels = 0;
        if (wanted_ > 0 &&
            snd_pcm_hw_params_test_channels(pcm_, hw, static_cast<unsigned>(wanted_)) == 0)
            channels = static_cast<unsigned>(wanted_);
        else if (snd_pcm_hw_params_get_channels_min(hw, &channels) < 0 || channels == 0)
            channels = 1;
        if ((err = snd_pcm_hw_params_set_channels(pcm_, hw, channels)) < 0) {
            why = alsaError("cannot set " + std::to_string(channels) + " channels", err);
            return false;
        }

        // The lowest rate the device has from 8 to 48 kHz: caller-ID lives
        // below 4 kHz. Only if it has none, let ALSA convert to 48 kHz.
        const unsigned rates[] = {8000, 16000, 11025, 12000, 22050, 24000, 32000, 44100, 48000};
        unsigned rate = 0;
        for (unsigned r : rates)
            if (snd_pcm_hw_params_test_rate(pcm_, hw, r, 0) == 0) {
                rate = r;
                break;
            }
        if (rate == 0) {
            snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
            rate = 48000;
        }
        if ((err = snd_pcm_hw_params_set_rate(pcm_, hw, rate, 0)) < 0) {
            why = alsaError("the device takes no rate from 8000 to 48000 Hz", err);
            return false;
        }
        unsigned periodUs = kPieceMilliseconds * 1000;
        unsigned bufferUs = 500000; // half a second of slack for a busy machine
        snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, nullptr);
        snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, nullptr);
        if ((err = snd_pcm_hw_params(pcm_, hw)) < 0) {
            why = alsaError("cannot set the device up", err);
            return false;
        }
        snd_pcm_uframes_t period = 0, buffer = 0;
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hw, &buffer);

        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        snd_pcm_sw_params_current(pcm_, sw);
        snd_pcm_sw_params_set_avail_min(pcm_, sw, period > 0 ? period : 1);
        snd_pcm_sw_params(pcm_, sw);
        if ((err = snd_pcm_prepare(pcm_)) < 0) {
            why = alsaError("cannot prepare the device", err);
            return false;
        }

        format_.rate = rate;
        format_.channels = static_cast<int>(channels);
        format_.sampleFormat = snd_pcm_format_name(format_id_);
        sampleBytes_ = static_cast<std::size_t>(snd_pcm_format_physical_width(format_id_) / 8);
        period_ = period > 0 ? period : 1;
        availMin_ = period_;
        bufferFrames_ = std::max<std::size_t>(buffer, 2 * period_);
        raw_.assign(bufferFrames_ / 2 * channels * sampleBytes_, 0);
        return true;
    }

    // The device wakes the reader once `frames` can be read (at least a period).
    void wakeAt(std::size_t frames)
    {
        const auto availMin = static_cast<snd_pcm_uframes_t>(std::max(frames, period_));
        if (availMin == availMin_)
            return;
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm_, sw) == 0 &&
            snd_pcm_sw_params_set_avail_min(pcm_, sw, availMin) == 0 &&
            snd_pcm_sw_params(pcm_, sw) == 0)
            availMin_ = availMin;
    }

    Read waitReady(int wakeFd, std::string& why)
    {
        const int count = snd_pcm_poll_descriptors_count(pcm_);
        if (count <= 0) {
            why = "the device has no poll descriptors";
            return Read::Failed;
        }
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        fds[0] = {wakeFd, POLLIN, 0};
        snd_pcm_poll_descriptors(pcm_, fds.data() + 1, static_cast<unsigned>(count));
        for (;;) {
            const int n = ::poll(fds.data(), fds.size(), kSilentDeviceMs);
            if (n < 0 && errno == EINTR)
                continue;
            if (fds[0].revents & POLLIN)
                return Read::Stopped;
            if (n == 0) {
                why = "the device gave no samples for " + std::to_string(kSilentDeviceMs / 1000) +
                      " s";
                return Read::Failed;
            }
            if (n < 0) {
                why = std::string("waiting for the device failed: ") + errnoText(errno);
                return Read::Failed;
            }
            unsigned short revents = 0;
            snd_pcm_poll_descriptors_revents(pcm_, fds.data() + 1, static_cast<unsigned>(count),
                                             &revents);
            if (revents & (POLLERR | POLLNVAL)) {
                // An overrun also shows as POLLERR: the read sorts it out.
                return Read::Data;
            }
            if (revents & POLLIN)
                return Read::Data;
        }
    }

    void convert(std::vector<float>& out, std::size_t frames) const
    {
        const std::size_t n = frames * static_cast<std::size_t>(format_.channels);
        out.resize(n);
        switch (format_id_) {
        case SND_PCM_FORMAT_FLOAT_LE:
            std::memcpy(out.data(), raw_.data(), n * sizeof(float));
            break;
        case SND_PCM_FORMAT_S32_LE: {
            const auto* p = reinterpret_cast<const int32_t*>(raw_.data());
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<float>(p[i] * (1.0 / 2147483648.0));
            break;
        }
        default: {
            const auto* p = reinterpret_cast<const int16_t*>(raw_.data());
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<float>(p[i]) * (1.0f / 32768.0f);
            break;
        }
        }
    }

    const std::string device_;
    const int wanted_;
    snd_pcm_t* pcm_ = nullptr;
    snd_pcm_format_t format_id_ = SND_PCM_FORMAT_UNKNOWN;
    SourceFormat format_;
    std::size_t sampleBytes_ = 2;
    std::size_t period_ = 1;         // frames
    std::size_t bufferFrames_ = 2;   // frames
    snd_pcm_uframes_t availMin_ = 0; // frames the reader is woken for
    std::vector<unsigned char> raw_;
};

} // namespace

std::unique_ptr<SampleSource> makeAlsaSource(std::string device, int channels)
{
    return std::make_unique<AlsaSource>(std::move(device), channels);
}

} // namespace cidbox::audio
