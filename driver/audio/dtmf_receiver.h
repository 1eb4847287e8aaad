// SPDX-License-Identifier: MIT
// DTMF caller ID on one line, from the energies of 10 ms blocks at the
// eight DTMF frequencies. A digit is a run of blocks holding one tone pair
// and little else; a burst is a run of digits at a steady pace, ending in
// C or #. DTMF has no checksum, so the pace is the check: a digit lost in
// noise leaves a gap, a digit split in two leaves two short ones, and
// either way the burst is refused rather than read as a wrong number.
#pragma once

#include "cid_message.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cidbox::audio {

class DtmfReceiver {
public:
    struct Burst {
        uint64_t startBlock, endBlock; // block numbers, end exclusive
        ParsedMessage message;
    };

    explicit DtmfReceiver(std::size_t blockSize);

    // One block: its number, its energies at 697 770 852 941 1209 1336 1477
    // 1633 Hz (Goertzel, |X|^2) and the sum of its squared samples.
    void block(uint64_t number, const std::array<float, 8>& energy, double sumSquares,
               std::vector<Burst>& out);
    void flush(std::vector<Burst>& out);
    bool idle() const { return runLength_ == 0 && symbols_.empty(); }

private:
    struct Symbol {
        char key;
        uint64_t start;
        uint64_t blocks;
    };
    void closeRun(std::vector<Burst>& out);
    void finishBurst(std::vector<Burst>& out);

    std::size_t blockSize_;
    double minEnergy_;
    int runKey_ = -1;
    uint64_t runStart_ = 0, runLength_ = 0;
    std::array<double, 8> runEnergy_{};
    std::array<double, 8> previous_{};
    double previousSquares_ = 0;
    uint64_t now_ = 0;
    std::vector<Symbol> symbols_;
};

} // namespace cidbox::audio
