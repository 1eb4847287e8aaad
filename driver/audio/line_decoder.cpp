// SPDX-License-Identifier: MIT
#include "line_decoder.h"

#include "dtmf_receiver.h"
#include "fsk_receiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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

namespace {

constexpr double kPi = std::numbers::pi;

// Bins watched in every 10 ms block: the DTMF frequencies, then where the
// FSK of both standards puts its energy (the tones, and the lines of the
// channel seizure 600 Hz either side of the common centre, 1700 Hz).
// Padded to sixteen lanes (the last two unused) so that the loop maps onto
// vector registers.
constexpr std::array<double, 16> kBins = {697,  770,  852,  941,  1209, 1336, 1477, 1633,
                                          1100, 1200, 1300, 2100, 2200, 2300, 0,    0};
constexpr std::size_t kLanes = kBins.size();
constexpr std::size_t kFskLanes[2] = {8, 14};

// Quieter blocks than this (mean square, about -60 dBFS) are not analysed
// while no burst is open: a silent line costs next to nothing.
constexpr double kGatePower = 1e-6;

// Bursts this close together are one transmission: an exchange that sends
// its message twice does so within a pause of a few hundred milliseconds,
// while a second call needs at least a ring before its burst.
constexpr double kSameTransmissionSeconds = 2.0;

// Float dot product in eight independent sums, so that the compiler keeps
// them in vector registers; n is a multiple of eight.
float dot8(const float* a, const float* b, std::size_t n)
{
    std::array<float, 8> acc{};
    for (std::size_t k = 0; k < n; k += 8)
        for (std::size_t j = 0; j < 8; ++j)
            acc[j] += a[k + j] * b[k + j];
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

} // namespace

struct LineDecoder::Impl {
    double inputRate;
    int factor;  // input samples per internal sample
    double rate; // internal rate, 8-16 kHz
    std::size_t blockSize;
    // Anti-alias filter for the decimation (windowed sinc), padded with
    // zeros to a multiple of eight taps.
    std::vector<float> taps;
    // Input samples not yet used up: the filter's span behind the next
    // output sample and whatever came after it.
    std::vector<float> history;
    std::vector<float> decimated; // one feed's internal samples
    // Second-order high-pass at 300 Hz: DC offset and mains hum out.
    double hb0, hb1, hb2, ha1, ha2, hz1 = 0, hz2 = 0;
    // The block being filled: through the high-pass (for the bins and the
    // gate), and as it came (for the FSK decoder, which models each tone's
    // phase and filters a burst itself only when it has to).
    std::vector<float> block, raw;
    std::size_t filled = 0;
    uint64_t blocks = 0; // blocks done
    std::array<float, kLanes> coef{};
    double level = 0; // smoothed mean square
    FskReceiver fsk;
    DtmfReceiver dtmf;
    std::vector<FskReceiver::Burst> fskOut;
    std::vector<DtmfReceiver::Burst> dtmfOut;
    // The last accepted message, to give a message repeated in the same
    // transmission only once.
    Message last;
    bool haveLast = false;

    Impl(double sampleRate)
        : inputRate(std::clamp(sampleRate, 8000.0, 48000.0)),
          factor(std::max(1, static_cast<int>(inputRate / 8000))),
          rate(inputRate / factor),
          blockSize(static_cast<std::size_t>(std::lround(rate / 100))),
          block(blockSize),
          raw(blockSize),
          fsk(rate, blockSize),
          dtmf(blockSize)
    {
        if (factor > 1) {
            const int n = 12 * factor + 1;
            const double fc = 3400.0 / inputRate;
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                const double m = i - (n - 1) / 2.0;
                const double sinc = m == 0 ? 2 * fc : std::sin(2 * kPi * fc * m) / (kPi * m);
                const double w = 0.54 - 0.46 * std::cos(2 * kPi * i / (n - 1));
                taps.push_back(static_cast<float>(sinc * w));
                sum += sinc * w;
            }
            for (float& t : taps)
                t = static_cast<float>(t / sum);
            // The stream starts as if silence had come before it.
            history.assign(taps.size() - 1, 0.0f);
            taps.resize((taps.size() + 7) / 8 * 8, 0.0f);
        }
        const double w = 2 * kPi * 300 / rate, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
        const double a0 = 1 + alpha;
        hb0 = (1 + c) / 2 / a0;
        hb1 = -(1 + c) / a0;
        hb2 = hb0;
        ha1 = -2 * c / a0;
        ha2 = (1 - alpha) / a0;
        for (std::size_t i = 0; i < kLanes; ++i)
            coef[i] = static_cast<float>(2 * std::cos(2 * kPi * kBins[i] / rate));
    }

    double seconds(double internalIndex) const { return internalIndex * factor / inputRate; }

    // Internal-rate samples in; every full block is analysed.
    void push(const float* v, std::size_t n)
    {
        while (n > 0) {
            const std::size_t take = std::min(n, blockSize - filled);
            float* out = block.data() + filled;
            std::copy_n(v, take, raw.data() + filled);
            // Transposed direct form II in double: stable at any rate.
            double z1 = hz1, z2 = hz2;
            for (std::size_t i = 0; i < take; ++i) {
                const double x = v[i];
                const double y = hb0 * x + z1;
                z1 = hb1 * x - ha1 * y + z2;
                z2 = hb2 * x - ha2 * y;
                out[i] = static_cast<float>(y);
            }
            hz1 = z1;
            hz2 = z2;
            filled += take;
            v += take;
            n -= take;
            if (filled == blockSize)
                runBlock();
        }
    }

    void runBlock()
    {
        const float* x = block.data();
        float sumSquares = 0;
        for (std::size_t i = 0; i < blockSize; ++i)
            sumSquares += x[i] * x[i];
        const double power = sumSquares / double(blockSize);
        level = 0.9 * level + 0.1 * power;
        const uint64_t first = blocks * blockSize;

        std::array<float, kLanes> energy{};
        if (power >= kGatePower || !fsk.idle() || !dtmf.idle()) {
            // Goertzel, all bins side by side.
            std::array<float, kLanes> s1{}, s2{};
            for (std::size_t i = 0; i < blockSize; ++i) {
                const float v = x[i];
                for (std::size_t k = 0; k < kLanes; ++k) {
                    const float s = v + coef[k] * s1[k] - s2[k];
                    s2[k] = s1[k];
                    s1[k] = s;
                }
            }
            for (std::size_t k = 0; k < kLanes; ++k)
                energy[k] = s1[k] * s1[k] + s2[k] * s2[k] - coef[k] * s1[k] * s2[k];
        }
        double tone = 0;
        for (std::size_t k = kFskLanes[0]; k < kFskLanes[1]; ++k)
            tone += energy[k];
        fsk.block(raw.data(), first, tone, sumSquares, fskOut);
        std::array<float, 8> dt;
        std::copy_n(energy.begin(), 8, dt.begin());
        dtmf.block(blocks, dt, sumSquares, dtmfOut);
        ++blocks;
        filled = 0;
    }

    void deliver(std::vector<Message>& out)
    {
        for (FskReceiver::Burst& b : fskOut) {
            Message m;
            m.standard = b.decode.standard;
            // The carrier was first seen about four blocks into the region.
            m.offsetSeconds = seconds(double(b.startIndex + 3 * blockSize));
            m.endSeconds = seconds(double(b.startIndex) + b.decode.endSample);
            take(std::move(b.decode.message), m, out);
        }
        fskOut.clear();
        for (DtmfReceiver::Burst& b : dtmfOut) {
            Message m;
            m.standard = Standard::Dtmf;
            m.offsetSeconds = seconds(double(b.startBlock * blockSize));
            m.endSeconds = seconds(double(b.endBlock * blockSize));
            take(std::move(b.message), m, out);
        }
        dtmfOut.clear();
    }

    void take(ParsedMessage p, Message& m, std::vector<Message>& out)
    {
        m.accepted = p.accepted;
        m.reason = std::move(p.reason);
        m.number = std::move(p.number);
        m.name = std::move(p.name);
        m.dateTime = std::move(p.dateTime);
        if (m.accepted) {
            // One transmission may hold its message twice, or in two
            // standards: one call, one number. A burst after a longer pause
            // is a new call, even with the same number (a quick redial).
            if (haveLast && last.number == m.number &&
                m.offsetSeconds - last.endSeconds < kSameTransmissionSeconds) {
                last.endSeconds = std::max(last.endSeconds, m.endSeconds);
                return;
            }
            last = m;
            haveLast = true;
        }
        out.push_back(std::move(m));
    }
};

LineDecoder::LineDecoder(double sampleRate) : impl_(std::make_unique<Impl>(sampleRate)) {}
LineDecoder::~LineDecoder() = default;
LineDecoder::LineDecoder(LineDecoder&&) noexcept = default;
LineDecoder& LineDecoder::operator=(LineDecoder&&) noexcept = default;

void LineDecoder::feed(const float* samples, std::size_t count, std::vector<Message>& out)
{
    Impl& d = *impl_;
    if (d.factor == 1) {
        d.push(samples, count);
    } else {
        // Filter and keep every factor-th sample: the filter runs only where
        // an output sample falls, and the history starts at the next one.
        const std::size_t n = d.taps.size();
        const auto step = static_cast<std::size_t>(d.factor);
        std::vector<float>& h = d.history;
        h.insert(h.end(), samples, samples + count);
        d.decimated.clear();
        std::size_t i = 0;
        for (; i + n <= h.size(); i += step)
            d.decimated.push_back(dot8(d.taps.data(), h.data() + i, n));
        h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(std::min(i, h.size())));
        d.push(d.decimated.data(), d.decimated.size());
    }
    d.deliver(out);
}

void LineDecoder::flush(std::vector<Message>& out)
{
    Impl& d = *impl_;
    if (d.filled > 0) {
        std::fill(d.block.begin() + static_cast<std::ptrdiff_t>(d.filled), d.block.end(), 0.0f);
        std::fill(d.raw.begin() + static_cast<std::ptrdiff_t>(d.filled), d.raw.end(), 0.0f);
        d.runBlock();
    }
    d.fsk.flush(d.fskOut);
    d.dtmf.flush(d.dtmfOut);
    d.deliver(out);
}

bool LineDecoder::idle() const
{
    return impl_->fsk.idle() && impl_->dtmf.idle();
}

double LineDecoder::levelDbfs() const
{
    return impl_->level > 1e-12 ? 10 * std::log10(impl_->level) : -120.0;
}

} // namespace cidbox::audio
