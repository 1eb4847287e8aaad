// SPDX-License-Identifier: MIT
// A stand-in for the caller-ID decoder in tests of the plumbing (sources,
// channels, lines, queues, timing), with signals anyone can write by hand:
// a sample that rises to a level L above 0.5 is a message with the number
// round(L * 1000) ("777" for 0.777); one that falls below -0.5 is a message
// that failed its checks. Its level is the last piece's peak in dBFS.
#pragma once

#include "channel_decoder.h"

#include <cmath>
#include <string>

namespace cidbox::audio::test {

class StandInDecoder final : public ChannelDecoder {
public:
    explicit StandInDecoder(double rate) : rate_(rate) {}

    void feed(const float* samples, std::size_t count, std::vector<Message>& out) override
    {
        float peak = 0;
        for (std::size_t i = 0; i < count; ++i, ++at_) {
            const float x = samples[i];
            peak = std::max(peak, std::fabs(x));
            if (x > 0.5f && previous_ <= 0.5f)
                out.push_back(message(x, true));
            if (x < -0.5f && previous_ >= -0.5f)
                out.push_back(message(x, false));
            previous_ = x;
        }
        level_ = peak > 0 ? 20 * std::log10(static_cast<double>(peak)) : -120;
    }
    void flush(std::vector<Message>&) override {}
    double levelDbfs() const override { return level_; }

    static DecoderFactory factory()
    {
        return [](double rate) { return std::make_unique<StandInDecoder>(rate); };
    }

    // The sample value that stands for NUMBER (up to 999).
    static float valueFor(int number) { return static_cast<float>(number) / 1000.0f; }

private:
    Message message(float x, bool accepted) const
    {
        Message m;
        m.standard = Standard::Bell202;
        m.offsetSeconds = static_cast<double>(at_) / rate_;
        m.accepted = accepted;
        m.number = std::to_string(std::lround(std::fabs(x) * 1000));
        if (!accepted)
            m.reason = "stand-in rejection";
        return m;
    }

    const double rate_;
    std::size_t at_ = 0;
    float previous_ = 0;
    double level_ = -120;
};

} // namespace cidbox::audio::test
