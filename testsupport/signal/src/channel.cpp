// SPDX-License-Identifier: MIT
#include "cidbox_signal/channel.h"
#include "cidbox_signal/modulator.h"

#include <algorithm>
#include <numbers>

namespace cidbox::testsignal {

namespace {

// One second-order section (RBJ cookbook), direct form I in double.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

Biquad section(bool highPass, double f, double q, double rate)
{
    const double w = 2 * std::numbers::pi * f / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad s{};
    if (highPass) {
        s.b0 = (1 + c) / 2 / a0;
        s.b1 = -(1 + c) / a0;
    } else {
        s.b0 = (1 - c) / 2 / a0;
        s.b1 = (1 - c) / a0;
    }
    s.b2 = s.b0;
    s.a1 = -2 * c / a0;
    s.a2 = (1 - alpha) / a0;
    return s;
}

uint64_t splitmix(uint64_t& s)
{
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

GaussianNoise::GaussianNoise(uint64_t seed) : state_(seed) {}

double GaussianNoise::next()
{
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    const double u1 = (static_cast<double>(splitmix(state_) >> 11) + 1.0) * 0x1.0p-53;
    const double u2 = static_cast<double>(splitmix(state_) >> 11) * 0x1.0p-53;
    const double r = std::sqrt(-2 * std::log(u1));
    spare_ = r * std::sin(2 * std::numbers::pi * u2);
    haveSpare_ = true;
    return r * std::cos(2 * std::numbers::pi * u2);
}

void applyChannel(std::vector<float>& x, double rate, SignalMeasure m, const ChannelOptions& o)
{
    if (o.bandPass) {
        // Butterworth 4th order = two sections with these Q values.
        Biquad s[4] = {section(true, 300, 0.5412, rate), section(true, 300, 1.3066, rate),
                       section(false, 3400, 0.5412, rate), section(false, 3400, 1.3066, rate)};
        for (float& v : x) {
            double y = v;
            for (Biquad& b : s)
                y = b.step(y);
            v = static_cast<float>(y);
        }
    }
    const double humAmplitude = std::isfinite(o.humDb) ? m.peak * std::pow(10.0, o.humDb / 20) : 0;
    double sigma = 0;
    if (std::isfinite(o.snrDb) && m.burstPower > 0)
        sigma = std::sqrt(m.burstPower / std::pow(10.0, o.snrDb / 10) * (rate / 2) / 4000);
    else if (std::isfinite(o.noiseDbm0))
        sigma = dbm0ToAmplitude(o.noiseDbm0) / std::sqrt(2.0) * std::sqrt((rate / 2) / 4000);
    GaussianNoise noise(o.seed);
    const double clip = o.clipFraction > 0 ? (1 - o.clipFraction) * m.peak : INFINITY;
    for (std::size_t n = 0; n < x.size(); ++n) {
        double v = x[n];
        v = std::clamp(v, -clip, clip);
        if (humAmplitude > 0)
            v += humAmplitude *
                 std::sin(2 * std::numbers::pi * o.humHz * static_cast<double>(n) / rate);
        if (sigma > 0)
            v += sigma * noise.next();
        v += o.dcOffset;
        x[n] = static_cast<float>(v);
    }
}

} // namespace cidbox::testsignal
