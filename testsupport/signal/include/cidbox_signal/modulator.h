// SPDX-License-Identifier: MIT
// Caller-ID signals as an exchange sends them: phase-continuous FSK (Bell
// 202 and V.23) with optional channel seizure and mark, DTMF digits, and the
// UK tone alert. Any sample rate; samples are floats, full scale 1.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace cidbox::testsignal {

enum class FskStandard { Bell202, V23 };

// The amplitude of a sine at a level in dBm0 (a full-scale sine is +3.14 dBm0,
// as in G.711).
double dbm0ToAmplitude(double dbm0);

struct FskOptions {
    FskStandard standard = FskStandard::Bell202;
    double sampleRate = 8000;
    int seizureBits = 300;     // alternating 0 and 1, starting with 0; 0: none
    int markBits = 180;        // continuous 1 before the message; 0: none
    int marksBetweenBytes = 0; // extra stop bits after every byte
    int trailingMarks = 2;     // 1 bits after the last byte, before the carrier stops
    double frequencyScale = 1; // both tones multiplied by this (0.98 = 2 % low)
    double bitRateScale = 1;   // the bit rate multiplied by this
    double amplitude = 0.5;    // peak
    double startPhase = 0;     // radians
};

// Seizure, mark, then each byte as start bit, 8 data bits (least significant
// first), stop bit.
std::vector<float> modulateFsk(std::span<const uint8_t> bytes, const FskOptions&);

struct DtmfOptions {
    double sampleRate = 8000;
    double toneMs = 60;
    double pauseMs = 60;
    double amplitude = 0.3; // peak of the low-group tone
    double twistDb = 0;     // high-group tone level above the low-group tone
    double frequencyScale = 1;
};

// Symbols 0-9 * # A B C D, each a tone then a pause (none after the last).
std::vector<float> modulateDtmf(std::string_view symbols, const DtmfOptions&);

// The UK tone alert before the FSK: 2130 Hz and 2750 Hz together.
std::vector<float> toneAlert(double sampleRate, double ms, double amplitude);

} // namespace cidbox::testsignal
