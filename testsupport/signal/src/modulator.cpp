// SPDX-License-Identifier: MIT
#include "cidbox_signal/modulator.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace cidbox::testsignal {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

} // namespace

double dbm0ToAmplitude(double dbm0)
{
    return std::pow(10.0, (dbm0 - 3.14) / 20.0);
}

std::vector<float> modulateFsk(std::span<const uint8_t> bytes, const FskOptions& o)
{
    if (o.sampleRate < 4000)
        throw std::invalid_argument("sample rate too low for FSK");
    std::vector<bool> bits;
    bits.reserve(static_cast<std::size_t>(std::max(0, o.seizureBits)));
    for (int i = 0; i < o.seizureBits; ++i)
        bits.push_back(i % 2 == 1);
    bits.insert(bits.end(), static_cast<std::size_t>(std::max(0, o.markBits)), true);
    for (uint8_t b : bytes) {
        bits.push_back(false);
        for (int i = 0; i < 8; ++i)
            bits.push_back((b >> i) & 1);
        bits.push_back(true);
        bits.insert(bits.end(), static_cast<std::size_t>(std::max(0, o.marksBetweenBytes)), true);
    }
    if (!bits.empty())
        bits.insert(bits.end(), static_cast<std::size_t>(std::max(0, o.trailingMarks)), true);

    const bool bell = o.standard == FskStandard::Bell202;
    const double mark = (bell ? 1200.0 : 1300.0) * o.frequencyScale;
    const double space = (bell ? 2200.0 : 2100.0) * o.frequencyScale;
    const double bitSeconds = 1.0 / (1200.0 * o.bitRateScale);
    const auto total =
        static_cast<std::size_t>(std::llround(double(bits.size()) * bitSeconds * o.sampleRate));

    std::vector<float> out(total);
    double phase = o.startPhase;
    for (std::size_t n = 0; n < total; ++n) {
        // The bit this sample lies in; the phase advances by the tone of the
        // bit under each sample, so it stays continuous across bit edges.
        const double t = (double(n) + 0.5) / o.sampleRate;
        std::size_t bit = static_cast<std::size_t>(t / bitSeconds);
        if (bit >= bits.size())
            bit = bits.size() - 1;
        out[n] = static_cast<float>(o.amplitude * std::cos(phase));
        phase += kTwoPi * (bits[bit] ? mark : space) / o.sampleRate;
        if (phase > kTwoPi)
            phase -= kTwoPi;
    }
    return out;
}

std::vector<float> modulateDtmf(std::string_view symbols, const DtmfOptions& o)
{
    static constexpr std::string_view keys = "123A456B789C*0#D";
    static constexpr double low[4] = {697, 770, 852, 941};
    static constexpr double high[4] = {1209, 1336, 1477, 1633};
    const auto tone = static_cast<std::size_t>(std::llround(o.toneMs * o.sampleRate / 1000));
    const auto pause = static_cast<std::size_t>(std::llround(o.pauseMs * o.sampleRate / 1000));
    const double highAmplitude = o.amplitude * std::pow(10.0, o.twistDb / 20.0);

    std::vector<float> out;
    for (std::size_t s = 0; s < symbols.size(); ++s) {
        const auto k = keys.find(symbols[s]);
        if (k == std::string_view::npos)
            throw std::invalid_argument("not a DTMF symbol");
        const double fl = low[k / 4] * o.frequencyScale;
        const double fh = high[k % 4] * o.frequencyScale;
        for (std::size_t n = 0; n < tone; ++n) {
            const double t = double(n) / o.sampleRate;
            out.push_back(static_cast<float>(o.amplitude * std::sin(kTwoPi * fl * t) +
                                             highAmplitude * std::sin(kTwoPi * fh * t)));
        }
        if (s + 1 < symbols.size())
            out.insert(out.end(), pause, 0.0f);
    }
    return out;
}

std::vector<float> toneAlert(double sampleRate, double ms, double amplitude)
{
    const auto n = static_cast<std::size_t>(std::llround(ms * sampleRate / 1000));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / sampleRate;
        out[i] = static_cast<float>(amplitude *
                                    (std::sin(kTwoPi * 2130 * t) + std::sin(kTwoPi * 2750 * t)));
    }
    return out;
}

} // namespace cidbox::testsignal
