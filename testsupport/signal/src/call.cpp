// SPDX-License-Identifier: MIT
#include "cidbox_signal/call.h"

#include <algorithm>
#include <cmath>

namespace cidbox::testsignal {

std::vector<uint8_t> messageBytes(const CallSpec& c)
{
    std::vector<uint8_t> m = c.raw;
    if (m.empty()) {
        if (c.format == FskFormat::Sdmf)
            m = sdmf(c.fields);
        else
            m = mdmf(callParameters(c.fields, c.extra));
    }
    return corrupt(std::move(m), c.corruption);
}

std::string dtmfSymbols(const CallSpec& c)
{
    return c.dtmfRaw.empty() ? dtmfDigits(c.fields, c.dtmfForm) : c.dtmfRaw;
}

std::vector<float> renderCall(const CallSpec& c, double rate)
{
    const double amplitude = dbm0ToAmplitude(c.levelDbm0);
    if (c.standard == CallStandard::Dtmf) {
        DtmfOptions o;
        o.sampleRate = rate;
        o.toneMs = c.toneMs;
        o.pauseMs = c.pauseMs;
        o.amplitude = amplitude;
        o.twistDb = c.twistDb;
        o.frequencyScale = c.frequencyScale;
        return modulateDtmf(dtmfSymbols(c), o);
    }
    const bool uk = c.format == FskFormat::Uk;
    FskOptions o;
    o.standard = c.standard == CallStandard::Bell202 ? FskStandard::Bell202 : FskStandard::V23;
    o.sampleRate = rate;
    o.seizureBits = c.seizureBits.value_or(uk ? 96 : 300);
    o.markBits = c.markBits.value_or(uk ? 55 : 180);
    o.marksBetweenBytes = c.marksBetweenBytes;
    o.frequencyScale = c.frequencyScale;
    o.bitRateScale = c.bitRateScale;
    o.amplitude = amplitude;
    o.startPhase = c.startPhase;
    const std::vector<uint8_t> bytes = messageBytes(c);
    std::vector<float> fsk = modulateFsk(bytes, o);
    if (!uk)
        return fsk;
    // Tone alert (each tone 6 dB under the FSK level), then a pause.
    std::vector<float> out = toneAlert(rate, 100, amplitude / 2);
    out.insert(out.end(), static_cast<std::size_t>(std::llround(0.06 * rate)), 0.0f);
    out.insert(out.end(), fsk.begin(), fsk.end());
    return out;
}

std::vector<std::vector<float>> renderScene(const Scene& s, const ChannelOptions& o)
{
    struct Placed {
        int line;
        std::size_t begin;
        std::vector<float> samples;
    };
    std::vector<Placed> placed;
    std::size_t length = static_cast<std::size_t>(std::llround(s.seconds * s.sampleRate));
    for (const ScenePart& p : s.parts) {
        Placed x{p.line, static_cast<std::size_t>(std::llround(p.at * s.sampleRate)),
                 renderCall(p.call, s.sampleRate)};
        length = std::max(length, x.begin + x.samples.size());
        placed.push_back(std::move(x));
    }
    std::vector<std::vector<float>> lines(static_cast<std::size_t>(std::max(1, s.lines)),
                                          std::vector<float>(length, 0.0f));
    std::vector<SignalMeasure> measure(lines.size());
    std::vector<double> energy(lines.size(), 0), count(lines.size(), 0);
    for (const Placed& p : placed) {
        auto& line = lines.at(static_cast<std::size_t>(p.line));
        const auto li = static_cast<std::size_t>(p.line);
        for (std::size_t i = 0; i < p.samples.size(); ++i) {
            line[p.begin + i] += p.samples[i];
            energy[li] += double(p.samples[i]) * p.samples[i];
            measure[li].peak = std::max(measure[li].peak, double(std::fabs(p.samples[i])));
        }
        count[li] += static_cast<double>(p.samples.size());
    }
    for (std::size_t l = 0; l < lines.size(); ++l) {
        measure[l].burstPower = count[l] > 0 ? energy[l] / count[l] : 0;
        ChannelOptions lo = o;
        lo.seed = o.seed * 1000003 + l;
        applyChannel(lines[l], s.sampleRate, measure[l], lo);
    }
    return lines;
}

} // namespace cidbox::testsignal
