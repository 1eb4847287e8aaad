// SPDX-License-Identifier: MIT
// What the line and the sound card do to a caller-ID signal: white Gaussian
// noise at an SNR over the bursts, 50 Hz hum, a DC offset, hard clipping and
// the 300-3400 Hz telephone band. Frequency and bit-rate offsets, level and
// twist belong to the sender (see call.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace cidbox::testsignal {

// An endless SNR is a clean line; a level of minus infinity dB, none at all.
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ChannelOptions {
    // Noise: the SNR over the bursts, taken in the 0-4 kHz band (at higher
    // sample rates the noise stays white with the same density, so the
    // 0-4 kHz band holds the same noise power whatever the rate).
    double snrDb = kInfinity;
    // Noise of a fixed level in the 0-4 kHz band, for lines without bursts
    // (or when no SNR is given).
    double noiseDbm0 = -kInfinity;
    double humDb = -kInfinity; // 50 Hz hum, peak relative to the signal's peak
    double humHz = 50;
    double dcOffset = 0;     // full scale 1
    double clipFraction = 0; // clip at (1 - fraction) of the signal's peak
    bool bandPass = false;   // 300-3400 Hz, 4th-order Butterworth each side
    uint64_t seed = 1;
};

// The measures of the clean signal that the options are relative to.
struct SignalMeasure {
    double burstPower = 0; // mean square over the bursts
    double peak = 0;       // largest magnitude
};

// Applies the channel to one line's samples in place.
void applyChannel(std::vector<float>& samples, double sampleRate, SignalMeasure,
                  const ChannelOptions&);

// Deterministic Gaussian noise (Box-Muller on a 64-bit generator), the same on
// every platform.
class GaussianNoise {
public:
    explicit GaussianNoise(uint64_t seed);
    double next();

private:
    uint64_t state_;
    double spare_ = 0;
    bool haveSpare_ = false;
};

} // namespace cidbox::testsignal
