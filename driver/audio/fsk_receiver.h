// SPDX-License-Identifier: MIT
// FSK caller ID (Bell 202 and V.23 at once) on one line. A cheap carrier
// detector watches the 1000-2400 Hz band sample by sample; when a burst
// ends, the decoder works on the whole burst kept in a ring buffer: byte
// timing from start-bit fits, each byte detected over all its ten bits with
// phase continuity (256 hypotheses, non-coherent), and a bounded soft
// retry of the weakest bytes checked against the checksum and the message
// rules.
#pragma once

#include "cid_message.h"
#include "line_decoder.h"

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cidbox::audio {

// The outcome of decoding one burst's samples.
struct FskDecode {
    bool found = false; // something that looked like a message
    Standard standard = Standard::Bell202;
    ParsedMessage message;
    double startSample = 0; // first byte's start bit, in the burst's samples
    double endSample = 0;   // end of the checksum's stop bit
};

// Decodes the samples of one burst (at an internal rate of 8-16 kHz).
FskDecode decodeFskBurst(std::span<const float> samples, double rate);

// Watches one line block by block (the caller measures each block's energy
// at the four FSK tones) and decodes each burst once it ends.
class FskReceiver {
public:
    FskReceiver(double rate, std::size_t blockSize);

    struct Burst {
        uint64_t startIndex; // first sample of the decoded region
        FskDecode decode;    // positions relative to startIndex
    };
    // One block of samples at the internal rate, its stream index, its
    // energy in the bins where FSK puts its energy, and its total energy.
    // A burst is decoded as it came and, when that gives no message, once
    // more without DC and hum (the filter turns the two tones' phases apart
    // a little, which costs sensitivity on a clean line).
    void block(const float* samples, uint64_t first, double toneEnergy, double totalEnergy,
               std::vector<Burst>& out);
    void flush(std::vector<Burst>& out);
    // No burst open.
    bool idle() const { return !active_; }

private:
    void finish(std::vector<Burst>& out);

    double rate_;
    std::size_t blockSize_;
    std::size_t maxBlocks_;
    double floor_ = -1;   // mean tone energy of quiet blocks
    double burstMin_ = 0; // the open burst's quietest block
    double minEnergy_;
    bool active_ = false;
    int strongRun_ = 0, weakRun_ = 0;
    uint64_t activeStart_ = 0, next_ = 0;
    std::vector<float> ring_;
};

} // namespace cidbox::audio
