// SPDX-License-Identifier: MIT
#include "dtmf_receiver.h"

#include <algorithm>
#include <cmath>

namespace cidbox::audio {

namespace {

constexpr char kKeys[4][4] = {
    {'1', '2', '3', 'A'}, {'4', '5', '6', 'B'}, {'7', '8', '9', 'C'}, {'*', '0', '#', 'D'}};

constexpr uint64_t kMinBlocks = 3;       // a digit lasts 30 ms at least
constexpr uint64_t kMaxBlocks = 30;      // and 300 ms at most
constexpr uint64_t kMaxGapBlocks = 30;   // a longer pause ends the burst
constexpr double kMinExplained = 0.2;    // share of the block's energy in the pair
constexpr double kBlockGroupRatio = 2.5; // best tone over the next in its group, per block
constexpr double kRunGroupRatio = 3;     // the same over a whole digit
constexpr double kMaxTwist = 10;         // dB, either way

struct Pair {
    int low = -1, high = -1;
    double lowE = 0, highE = 0;
    double lowNext = 0, highNext = 0;
};

template <typename E> Pair strongest(const E& e)
{
    Pair p;
    for (int g = 0; g < 2; ++g) {
        int best = -1;
        double b = -1, next = 0;
        for (int i = 0; i < 4; ++i) {
            const double v = e[g * 4 + i];
            if (v > b) {
                next = std::max(next, b);
                b = v;
                best = i;
            } else {
                next = std::max(next, v);
            }
        }
        if (g == 0) {
            p.low = best;
            p.lowE = b;
            p.lowNext = next;
        } else {
            p.high = best;
            p.highE = b;
            p.highNext = next;
        }
    }
    return p;
}

bool clean(const Pair& p, double minEnergy, double groupRatio)
{
    if (p.lowE < minEnergy || p.highE < minEnergy)
        return false;
    if (p.lowE < groupRatio * p.lowNext || p.highE < groupRatio * p.highNext)
        return false;
    const double twist = 10 * std::log10(p.highE / p.lowE);
    return std::fabs(twist) <= kMaxTwist;
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::lround(q * double(v.size() - 1)))];
}

} // namespace

DtmfReceiver::DtmfReceiver(std::size_t blockSize) : blockSize_(blockSize)
{
    // A tone at -56 dBm0 over a whole block.
    const double a = std::pow(10.0, (-56 - 3.14) / 20);
    minEnergy_ = std::pow(a * double(blockSize) / 2, 2);
}

void DtmfReceiver::block(uint64_t number, const std::array<float, 8>& e, double sumSquares,
                         std::vector<Burst>& out)
{
    now_ = number + 1;
    // Each decision looks at this block and the one before (20 ms, taken
    // apart so that a tone a little off its frequency loses nothing).
    std::array<double, 8> pair;
    for (int i = 0; i < 8; ++i)
        pair[i] = double(e[i]) + previous_[i];
    const double squares = sumSquares + previousSquares_;
    for (int i = 0; i < 8; ++i)
        previous_[i] = e[i];
    previousSquares_ = sumSquares;
    const Pair p = strongest(pair);
    // A pure pair puts all of the energy in its two bins: |X|^2 of a tone is
    // (A N / 2)^2 while its sum of squares is A^2 N / 2.
    const double explained = (p.lowE + p.highE) / (double(blockSize_) / 2 * squares + 1e-30);
    const int key = explained >= kMinExplained && clean(p, 2 * minEnergy_, kBlockGroupRatio)
                        ? p.low * 4 + p.high
                        : -1;

    if (key >= 0 && key == runKey_) {
        ++runLength_;
        for (int i = 0; i < 8; ++i)
            runEnergy_[i] += e[i];
    } else {
        closeRun(out);
        if (key >= 0) {
            runKey_ = key;
            runStart_ = number;
            runLength_ = 1;
            for (int i = 0; i < 8; ++i)
                runEnergy_[i] = e[i];
        }
    }
    if (!symbols_.empty() && runLength_ == 0) {
        const Symbol& last = symbols_.back();
        if (now_ > last.start + last.blocks + kMaxGapBlocks)
            finishBurst(out);
    }
}

void DtmfReceiver::closeRun(std::vector<Burst>& out)
{
    if (runLength_ == 0)
        return;
    const uint64_t length = runLength_;
    runLength_ = 0;
    const int key = runKey_;
    runKey_ = -1;
    if (length < kMinBlocks)
        return; // a glitch; a real digit lost this way shows in the pace
    // The whole run's energies must still name the same pair, cleanly.
    const Pair p = strongest(runEnergy_);
    const bool good = length <= kMaxBlocks && p.low * 4 + p.high == key &&
                      clean(p, minEnergy_ * double(length), kRunGroupRatio);
    const char c = good ? kKeys[key / 4][key % 4] : '?';
    // A tone that faded for one block (beating with a harmonic of clipped
    // mains hum, say) is still one digit: no sender pauses for 10 ms, and
    // reading it as two would put a digit into the number.
    if (good && !symbols_.empty()) {
        Symbol& last = symbols_.back();
        const uint64_t merged = runStart_ + length - last.start;
        if (last.key == c && runStart_ == last.start + last.blocks + 1 && merged <= kMaxBlocks) {
            last.blocks = merged;
            return;
        }
    }
    if (!symbols_.empty()) {
        const Symbol& last = symbols_.back();
        if (runStart_ > last.start + last.blocks + kMaxGapBlocks)
            finishBurst(out);
    }
    // A start code opens a new burst.
    if (!symbols_.empty() && (c == 'A' || c == 'B' || c == 'D'))
        finishBurst(out);
    symbols_.push_back({c, runStart_, length});
    if (c == 'C' || c == '#')
        finishBurst(out);
}

void DtmfReceiver::finishBurst(std::vector<Burst>& out)
{
    if (symbols_.empty())
        return;
    std::vector<Symbol> s;
    s.swap(symbols_);
    std::string keys;
    for (const Symbol& x : s)
        keys += x.key;
    Burst b{s.front().start, s.back().start + s.back().blocks, {}};
    if (s.size() == 1)
        return; // one lone tone: not a caller-ID burst
    if (keys.find('?') != std::string::npos) {
        b.message.reason = "unclear digit";
        out.push_back(b);
        return;
    }
    // Two equal digits closer than any sender pauses: one digit that faded
    // for longer than a block, or two? Either reading may be wrong.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i].key == s[i + 1].key && s[i + 1].start <= s[i].start + s[i].blocks + 2) {
            b.message.reason = "irregular digit timing";
            out.push_back(b);
            return;
        }
    // The pace: every digit about as long as the others, every step from one
    // digit to the next about the same. A lost digit doubles a step, so the
    // steps are held to the short ones (the lower quartile), not the median.
    if (s.size() >= 2) {
        std::vector<double> lengths, steps;
        for (std::size_t i = 0; i < s.size(); ++i) {
            lengths.push_back(double(s[i].blocks));
            if (i + 1 < s.size())
                steps.push_back(double(s[i + 1].start - s[i].start));
        }
        const double ml = quantile(lengths, 0.5), q = quantile(steps, 0.25);
        // Pauses far longer than the tones: every other digit lost in noise.
        if (quantile(steps, 0.5) - ml > 3 * ml + 4) {
            b.message.reason = "irregular digit timing";
            out.push_back(b);
            return;
        }
        for (double l : lengths)
            if (l < 0.4 * ml - 1 || l > 2.5 * ml + 1) {
                b.message.reason = "irregular digit timing";
                out.push_back(b);
                return;
            }
        for (double st : steps)
            if (st < 0.6 * q - 1 || st > 1.45 * q + 2) {
                b.message.reason = "irregular digit timing";
                out.push_back(b);
                return;
            }
    }
    b.message = parseDtmfMessage(keys);
    out.push_back(b);
}

void DtmfReceiver::flush(std::vector<Burst>& out)
{
    closeRun(out);
    finishBurst(out);
}

} // namespace cidbox::audio
