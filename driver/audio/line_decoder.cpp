// SPDX-License-Identifier: MIT
#include "line_decoder.h"

#include <cmath>

namespace cidbox::audio {

const char* standardName(Standard s)
{
    switch (s) {
    case Standard::Bell202:
        return "bell202";
    case Standard::V23:
        return "v23";
    case Standard::Dtmf:
        return "dtmf";
    }
    return "?";
}

struct LineDecoder::Impl {
    double rate;
    double power = 0;
};

LineDecoder::LineDecoder(double sampleRate) : impl_(std::make_unique<Impl>(Impl{sampleRate})) {}
LineDecoder::~LineDecoder() = default;
LineDecoder::LineDecoder(LineDecoder&&) noexcept = default;
LineDecoder& LineDecoder::operator=(LineDecoder&&) noexcept = default;

void LineDecoder::feed(const float* samples, std::size_t count, std::vector<Message>&)
{
    const double a = 1.0 / (0.1 * impl_->rate);
    for (std::size_t i = 0; i < count; ++i)
        impl_->power += a * (double(samples[i]) * samples[i] - impl_->power);
}

void LineDecoder::flush(std::vector<Message>&) {}

double LineDecoder::levelDbfs() const
{
    return impl_->power > 1e-12 ? 10 * std::log10(impl_->power) : -120.0;
}

} // namespace cidbox::audio
