// SPDX-License-Identifier: MIT
#include "fsk_receiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace cidbox::audio {

namespace {

using cd = std::complex<double>;

constexpr double kTwoPi = 2 * std::numbers::pi;

struct Tones {
    double mark, space; // Hz
};

Tones tonesOf(Standard s)
{
    return s == Standard::Bell202 ? Tones{1200, 2200} : Tones{1300, 2100};
}

// Running sums of x[n] e^(-j w n), so that the correlation with a tone over
// any stretch [a, b) (fractional sample positions: the samples are taken as
// held for one sample each) costs two look-ups.
class Prefix {
public:
    Prefix(std::span<const float> x, double w) : p_(x.size() + 1)
    {
        cd acc = 0, rot = 1;
        const cd step = std::polar(1.0, -w);
        for (std::size_t n = 0; n < x.size(); ++n) {
            p_[n] = acc;
            acc += double(x[n]) * rot;
            rot *= step;
            if ((n & 255) == 255)
                rot = std::polar(1.0, -w * double(n + 1));
        }
        p_[x.size()] = acc;
    }
    cd at(double t) const
    {
        const double last = double(p_.size() - 1);
        t = std::clamp(t, 0.0, last);
        const auto i = static_cast<std::size_t>(t);
        if (i + 1 >= p_.size())
            return p_.back();
        const double f = t - double(i);
        return p_[i] + f * (p_[i + 1] - p_[i]);
    }
    cd sum(double a, double b) const { return at(b) - at(a); }

private:
    std::vector<cd> p_;
};

unsigned reverse8(unsigned u)
{
    u = ((u & 0xF0) >> 4) | ((u & 0x0F) << 4);
    u = ((u & 0xCC) >> 2) | ((u & 0x33) << 2);
    return ((u & 0xAA) >> 1) | ((u & 0x55) << 1);
}

struct Hypothesis {
    uint8_t value = 0;
    double metric = -1; // squared magnitude of the whole frame's correlation
};
using Ranked = std::array<Hypothesis, 4>;

void rank(Ranked& r, uint8_t value, double metric)
{
    if (metric <= r.back().metric)
        return;
    std::size_t i = r.size() - 1;
    while (i > 0 && r[i - 1].metric < metric) {
        r[i] = r[i - 1];
        --i;
    }
    r[i] = {value, metric};
}

// One standard's view of a burst.
class Demodulator {
public:
    // offsetHz moves both tones (a sender off its nominal frequencies).
    // scale: the sender's tones off their nominal frequencies by this factor;
    // offsetHz moves both a little more (measured on the second look).
    Demodulator(std::span<const float> x, double rate, Standard s, double offsetHz = 0,
                bool withSoft = true, double scale = 1)
        : x_(x),
          rate_(rate),
          bit_(rate / 1200),
          std_(s),
          scale_(scale),
          mark_(x, kTwoPi * (tonesOf(s).mark * scale + offsetHz) / rate),
          space_(x, kTwoPi * (tonesOf(s).space * scale + offsetHz) / rate),
          shift_(kTwoPi * (tonesOf(s).mark - tonesOf(s).space) * scale / rate)
    {
        // The one-bit soft value at every whole-sample start.
        const auto n = x.size();
        soft_.resize(n + 1, 0);
        turns_.resize(n + 1);
        const cd step = std::polar(1.0, -shift_);
        for (std::size_t i = 0; i <= n; ++i)
            turns_[i] =
                (i & 255) == 0 ? std::polar(1.0, -shift_ * double(i)) : turns_[i - 1] * step;
        if (withSoft)
            for (std::size_t i = 0; double(i) + bit_ <= double(n); ++i)
                soft_[i] = oneBit(double(i));
    }

    // A decided byte's frame: its correlation, phase-aligned to its start
    // bit, and the phase factor its stop bit ended with.
    struct FrameSum {
        cd sum, end;
        cd markPart, spacePart; // the two tones' shares, unweighted
        int marks, spaces;
    };
    // spaceWeight turns the space tone's correlations to line up with the
    // mark tone's (a line or filter delays the two tones differently).
    FrameSum frameSum(double t, double bit, uint8_t value, cd spaceWeight = 1) const
    {
        FrameSum f{0, 1, 0, space_.sum(t, t + bit), 0, 1};
        cd ph = 1;
        int prev = 0;
        for (int j = 1; j < 10; ++j) {
            const int b = j == 9 ? 1 : (value >> (j - 1)) & 1;
            if (b != prev)
                ph *= b == 0 ? rot(t + j * bit) : std::conj(rot(t + j * bit));
            const cd c = (b ? mark_ : space_).sum(t + j * bit, t + (j + 1) * bit) * ph;
            if (b) {
                f.markPart += c;
                ++f.marks;
            } else {
                f.spacePart += c;
                ++f.spaces;
            }
            prev = b;
        }
        f.end = ph;
        f.sum = f.markPart + spaceWeight * f.spacePart;
        return f;
    }
    // A sender working in samples changes tone on a whole sample; an analogue
    // or resampled one anywhere. Which fits is measured per burst.
    cd rot(double t) const
    {
        if (!wholeSample_)
            return std::polar(1.0, -shift_ * t);
        const double r = std::round(t);
        if (r >= 0 && r < double(turns_.size()))
            return turns_[static_cast<std::size_t>(r)];
        return std::polar(1.0, -shift_ * r);
    }
    void setWholeSampleKinks(bool on) const { wholeSample_ = on; }

    // What the neighbouring frames (already decided) add to a frame's
    // correlation: the previous one aligned to this frame's start, the next
    // one to be turned by this frame's final phase.
    struct Context {
        cd before = 0, after = 0;
        cd spaceWeight = 1;
    };

    // The mark tone's correlation over [a, b).
    cd markSum(double a, double b) const { return mark_.sum(a, b); }

    // Mark minus space energy over one bit starting at t (> 0: a 1 bit).
    double oneBit(double t) const
    {
        return std::norm(mark_.sum(t, t + bit_)) - std::norm(space_.sum(t, t + bit_));
    }
    double soft(double t) const
    {
        if (t < 0 || t + 1 >= double(soft_.size()))
            return 0;
        const auto i = static_cast<std::size_t>(t);
        const double f = t - double(i);
        return soft_[i] + f * (soft_[i + 1] - soft_[i]);
    }
    // How well a start bit, 8 data bits and a stop bit fit at t.
    double fit(double t, double bit) const
    {
        double f = -soft(t) + soft(t + 9 * bit);
        for (int j = 1; j < 9; ++j)
            f += std::fabs(soft(t + j * bit));
        return f;
    }
    uint8_t hardByte(double t, double bit) const
    {
        unsigned v = 0;
        for (int j = 1; j < 9; ++j)
            if (soft(t + j * bit) > 0)
                v |= 1u << (j - 1);
        return static_cast<uint8_t>(v);
    }

    // The byte framed at t: every data-bit pattern tried against the whole
    // ten-bit frame, the phase carried across bit edges as the sender keeps
    // it continuous. The four best, strongest first.
    Ranked detect(double t, double bit) const { return detect(t, bit, Context{}); }
    Ranked detect(double t, double bit, const Context& ctx) const
    {
        std::array<cd, 10> cm, cs, rot;
        for (int j = 0; j < 10; ++j) {
            cm[j] = mark_.sum(t + j * bit, t + (j + 1) * bit);
            cs[j] = ctx.spaceWeight * space_.sum(t + j * bit, t + (j + 1) * bit);
            rot[j] = this->rot(t + j * bit);
        }
        Ranked r{};
        // Depth-first over the data bits; the start bit (space) is fixed.
        struct Node {
            cd acc, phase;
        };
        std::array<Node, 10> stack{};
        stack[0] = {cs[0], 1.0};
        // All 256 patterns in bit-reversed counting order, so that from one
        // pattern to the next mostly the last bits change and the partial sums
        // of the earlier bits are kept.
        unsigned prev = 0;
        for (unsigned u = 0; u < 256; ++u) {
            const unsigned v = reverse8(u);
            const int from = u == 0 ? 1 : 1 + __builtin_ctz(v ^ prev);
            for (int j = from; j < 9; ++j) {
                const int b = int((v >> (j - 1)) & 1);
                const int pb = j == 1 ? 0 : int((v >> (j - 2)) & 1);
                cd ph = stack[j - 1].phase;
                if (b != pb)
                    ph *= b == 0 ? rot[j] : std::conj(rot[j]);
                stack[j] = {stack[j - 1].acc + (b ? cm[j] : cs[j]) * ph, ph};
            }
            cd ph = stack[8].phase;
            if (((v >> 7) & 1) == 0)
                ph *= std::conj(rot[9]);
            const cd total = ctx.before + stack[8].acc + cm[9] * ph + ph * ctx.after;
            rank(r, static_cast<uint8_t>(v), std::norm(total));
            prev = v;
        }
        return r;
    }

    double bit() const { return bit_; }
    double rate() const { return rate_; }
    double scale() const { return scale_; }
    Standard standard() const { return std_; }
    std::size_t size() const { return x_.size(); }
    std::span<const float> samples() const { return x_; }

private:
    std::span<const float> x_;
    double rate_;
    double bit_;
    Standard std_;
    double scale_;
    Prefix mark_, space_;
    double shift_;
    mutable bool wholeSample_ = false;
    std::vector<double> soft_;
    std::vector<cd> turns_; // rot at every whole sample
};

struct ByteFrame {
    double start;
    double bit;
    Ranked ranked;
};

// What decoding from one start position produced.
struct Attempt {
    bool complete = false; // all bytes the length byte announced were framed
    std::string reason;
    std::vector<ByteFrame> frames;
    double energy = 0; // sum of the best metrics (to compare standards)
    int window = 1;    // frames in each byte's correlation
    ParsedMessage message;
};

constexpr int kMaxMarksBetweenBytes = 10;
constexpr std::size_t kMaxFrames = 258; // type, length, 255 bytes, checksum
// Soft retries: a weak byte may take its second to fourth reading when that
// makes the checksum and every rule hold, only if the retry is cheap (its
// cost, in log-likelihood units, at most kMaxPenalty) and clearly cheaper
// than any other retry that would also pass (kMargin).
constexpr double kMaxPenalty = 8;
constexpr double kMargin = 4;
// The two least sure bytes of an accepted message together at least this
// sure (log-likelihood units).
constexpr double kMinSureness = 12;

// The second look at a framed message: the sender's frequency offset
// measured from how the frames' phases drift, then every byte detected again
// with its decided neighbours in the same correlation. A wrong bit near the
// edge of a frame then turns the phase of the neighbours too, which makes
// it far easier to tell from the right one (Bell 202 needs this most).
void refine(const Demodulator& d, Attempt& a)
{
    const std::size_t n = a.frames.size();
    if (n < 2)
        return;
    // The bit clock runs on through the message: one straight line through
    // the frames' starts is closer than each start on its own.
    const double t0 = a.frames.front().start, bit0 = d.bit();
    std::vector<double> idx(n);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        idx[k] = std::round((a.frames[k].start - t0) / bit0);
        sx += idx[k];
        sy += a.frames[k].start;
        sxx += idx[k] * idx[k];
        sxy += idx[k] * a.frames[k].start;
    }
    const double det = double(n) * sxx - sx * sx;
    if (det > 0) {
        const double slope = (double(n) * sxy - sx * sy) / det;
        const double icpt = (sy - slope * sx) / double(n);
        double worst = 0;
        for (std::size_t k = 0; k < n; ++k)
            worst = std::max(worst, std::fabs(icpt + slope * idx[k] - a.frames[k].start));
        if (worst < 0.3 * bit0 && slope > 0.95 * bit0 && slope < 1.05 * bit0)
            for (std::size_t k = 0; k < n; ++k) {
                a.frames[k].start = icpt + slope * idx[k];
                a.frames[k].bit = slope;
            }
    }
    // Which way the sender changes tone, and the finest timing for it: the
    // frames' correlations peak sharply at the right bit clock.
    const double firstStart = a.frames.front().start;
    auto strength = [&](double shift, double bit) {
        double total = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const ByteFrame& f = a.frames[k];
            total += std::norm(
                d.frameSum(firstStart + shift + idx[k] * bit, bit, f.ranked[0].value).sum);
        }
        return total;
    };
    // The starts measured byte by byte may be off by more than half a sample
    // on a noisy line: a coarse search over a fifth of a bit either way,
    // then a fine one around its best.
    double bestShift = 0, bestBit = a.frames.front().bit, best = -1;
    bool whole = false;
    const double step = d.rate() / 8000 / 10;
    for (const bool w : {false, true}) {
        d.setWholeSampleKinks(w);
        for (const double bit : {a.frames.front().bit, bit0}) {
            for (int i = -16; i <= 16; ++i) {
                const double v = strength(i * step, bit);
                if (v > best) {
                    best = v;
                    bestShift = i * step;
                    bestBit = bit;
                    whole = w;
                }
            }
        }
    }
    d.setWholeSampleKinks(whole);
    const double coarse = bestShift;
    for (int i = -4; i <= 4; ++i) {
        const double v = strength(coarse + i * step / 4, bestBit);
        if (v > best) {
            best = v;
            bestShift = coarse + i * step / 4;
        }
    }
    d.setWholeSampleKinks(whole);
    for (std::size_t k = 0; k < n; ++k) {
        a.frames[k].start = firstStart + bestShift + idx[k] * bestBit;
        a.frames[k].bit = bestBit;
    }

    std::vector<Demodulator::FrameSum> sums(n);
    for (std::size_t k = 0; k < n; ++k)
        sums[k] = d.frameSum(a.frames[k].start, a.frames[k].bit, a.frames[k].ranked[0].value);
    // The space tone's gain relative to the mark tone's.
    cd cross = 0;
    double markPower = 0;
    for (const Demodulator::FrameSum& f : sums) {
        const cd m = f.markPart / double(f.marks), sp = f.spacePart / double(f.spaces);
        cross += sp * std::conj(m);
        markPower += std::norm(m);
    }
    cd weight = markPower > 0 ? std::conj(cross / markPower) : cd(1);
    if (!(std::abs(weight) > 0.25 && std::abs(weight) < 4))
        weight = 1;
    for (std::size_t k = 0; k < n; ++k)
        sums[k] =
            d.frameSum(a.frames[k].start, a.frames[k].bit, a.frames[k].ranked[0].value, weight);
    // The sender's frequency offset, from how the frames' phases drift: the
    // frames' correlations turned to the first frame's phase, and the
    // drift that lines them up best (a periodogram over the frames, far
    // steadier on a noisy line than the phase steps between neighbours).
    auto driftHz = [&](const Demodulator& dm) {
        std::vector<cd> z(n);
        cd turn = 1;
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0)
                turn *= std::conj(sums[k - 1].end * dm.rot(a.frames[k].start));
            z[k] = sums[k].sum * std::conj(turn);
        }
        auto power = [&](double hz) {
            cd acc = 0;
            for (std::size_t k = 0; k < n; ++k)
                acc += z[k] * std::polar(1.0, -kTwoPi * hz * a.frames[k].start / dm.rate());
            return std::norm(acc);
        };
        // From -25 Hz up in steps of 0.5 Hz, each frame's term turned on
        // by one step's rotation.
        std::vector<cd> at(n), by(n);
        for (std::size_t k = 0; k < n; ++k) {
            const double w = -kTwoPi * a.frames[k].start / dm.rate();
            at[k] = z[k] * std::polar(1.0, w * -25.0);
            by[k] = std::polar(1.0, w * 0.5);
        }
        double bestHz = 0, bestPower = -1;
        for (int i = -50; i <= 50; ++i) {
            cd acc = 0;
            for (std::size_t k = 0; k < n; ++k) {
                acc += at[k];
                at[k] *= by[k];
            }
            if (std::norm(acc) > bestPower) {
                bestPower = std::norm(acc);
                bestHz = i * 0.5;
            }
        }
        const double coarseHz = bestHz;
        for (int i = -4; i <= 4; ++i) {
            const double v = power(coarseHz + i * 0.125);
            if (v > bestPower) {
                bestPower = v;
                bestHz = coarseHz + i * 0.125;
            }
        }
        return bestHz;
    };
    const double offsetHz = driftHz(d);
    std::optional<Demodulator> moved;
    const Demodulator* e = &d;
    if (std::fabs(offsetHz) > 8) {
        moved.emplace(d.samples(), d.rate(), d.standard(), offsetHz, false, d.scale());
        e = &*moved;
        e->setWholeSampleKinks(whole);
        for (std::size_t k = 0; k < n; ++k)
            sums[k] = e->frameSum(a.frames[k].start, a.frames[k].bit, a.frames[k].ranked[0].value,
                                  weight);
    }
    // Each byte is detected again with its neighbours in the same
    // correlation (the first byte with the mark that leads into it, when
    // there is one). Neighbours further off, a second round from these
    // bytes, or a phase drift left over after the offset would each let a
    // sender off its tones give sure but wrong bytes.
    const double bit = a.frames.front().bit, begin = a.frames.front().start;
    int leading = 0;
    while (leading < 10 && d.soft(begin - (leading + 1) * bit) > 0)
        ++leading;
    const cd mark =
        leading > 0 ? e->markSum(begin - leading * bit, begin) * std::conj(e->rot(begin)) : cd(0);
    std::vector<Ranked> next(n);
    for (std::size_t k = 0; k < n; ++k) {
        Demodulator::Context c;
        c.before = k == 0
                       ? mark
                       : sums[k - 1].sum * std::conj(sums[k - 1].end * e->rot(a.frames[k].start));
        if (k + 1 < n)
            c.after = e->rot(a.frames[k + 1].start) * sums[k + 1].sum;
        c.spaceWeight = weight;
        next[k] = e->detect(a.frames[k].start, a.frames[k].bit, c);
    }
    for (std::size_t k = 0; k < n; ++k)
        a.frames[k].ranked = next[k];
    d.setWholeSampleKinks(false);
    a.window = n >= 3 ? 3 : 2;
}

// The first byte alone, without neighbours, tells a type's last bit badly
// (0x80 from 0x00): where a mark leads into it, a known type among its four
// best readings will do, and is taken as its reading. The second look reads
// it again.
bool leadsWithKnownType(Ranked& r)
{
    for (std::size_t h = 0; h < r.size(); ++h)
        if (r[h].metric >= 0 && isKnownMessageType(r[h].value)) {
            std::rotate(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(h),
                        r.begin() + static_cast<std::ptrdiff_t>(h) + 1);
            return true;
        }
    return false;
}

// Frames bytes from t0 on until the message ends: no start bit after the
// longest run of stop bits a sender may put between bytes, the carrier
// gone, or the burst's end. The length byte is not trusted to say where it
// ends: it is read again, better, on the second look.
Attempt decodeFrom(const Demodulator& d, double t0)
{
    Attempt a;
    const double nominal = d.bit();
    double bit = nominal;
    double start = t0;
    double strength = 0, typical = 0; // of the one-bit soft values so far
    double metrics = 0;
    for (std::size_t k = 0; k < kMaxFrames; ++k) {
        if (k > 0) {
            double p = a.frames.back().start + 10 * bit;
            // Extra stop bits between bytes: where the start bit should be,
            // a clear mark (half the bits' typical strength).
            int marks = 0;
            while (marks <= kMaxMarksBetweenBytes && d.soft(p) > 0.5 * typical) {
                p += bit;
                ++marks;
            }
            if (marks > kMaxMarksBetweenBytes)
                break;
            // Fine timing: the best fit near the prediction, followed halfway,
            // and the bit length corrected slowly (rate offsets).
            double best = p, bestFit = -1e300;
            for (int s = -3; s <= 3; ++s) {
                const double t = p + s * bit / 12;
                const double f = d.fit(t, bit);
                if (f > bestFit) {
                    bestFit = f;
                    best = t;
                }
            }
            const double err = best - p;
            start = p + 0.5 * err;
            bit = std::clamp(bit + 0.02 * err, nominal * 0.95, nominal * 1.05);
        }
        if (start + 10 * bit > double(d.size()) + 0.5 * bit)
            break;
        ByteFrame f{start, bit, d.detect(start, bit)};
        if (k == 0 && !leadsWithKnownType(f.ranked)) {
            a.reason = "no message";
            return a;
        }
        if (k >= 3 && f.ranked[0].metric < 0.2 * metrics / double(k))
            break; // the carrier is gone
        metrics += f.ranked[0].metric;
        for (int j = 0; j < 10; ++j)
            strength += std::fabs(d.soft(start + j * bit));
        typical = strength / (10.0 * double(k + 1));
        a.frames.push_back(f);
    }
    if (a.frames.size() < 3) {
        a.reason = "message cut short";
        return a;
    }
    a.complete = true;
    return a;
}

// Every frame must carry about the burst's strength: a frame read after the
// carrier stopped means the length byte promised more than was sent.
bool carrierHeld(const Attempt& a)
{
    std::vector<double> m;
    for (const ByteFrame& f : a.frames)
        m.push_back(f.ranked[0].metric);
    std::vector<double> sorted = m;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    const double median = sorted[sorted.size() / 2];
    return std::all_of(m.begin(), m.end(), [&](double v) { return v > 0.2 * median; });
}

// Checks the best reading; when it fails, the bounded soft retry.
void judge(const Demodulator& d, Attempt& a)
{
    const std::size_t total = std::size_t(a.frames[1].ranked[0].value) + 3;
    if (total > a.frames.size()) {
        a.message.reason = "message cut short";
        return;
    }
    a.frames.resize(total); // anything after it: trailing bits or a repeat
    const std::size_t n = a.frames.size();
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = a.frames[i].ranked[0].value;
        a.energy += a.frames[i].ranked[0].metric / double(n);
    }
    if (!carrierHeld(a)) {
        a.message.reason = "message cut short";
        return;
    }

    // The noise in one correlation (a frame with its two neighbours), from
    // the burst's power less the signal's. It turns metric differences into
    // log-likelihood units.
    std::vector<double> m;
    for (const ByteFrame& f : a.frames)
        m.push_back(f.ranked[0].metric);
    std::nth_element(m.begin(), m.begin() + std::ptrdiff_t(m.size() / 2), m.end());
    const double frameLen = 10 * d.bit();
    const double window = a.window * frameLen;
    const double amplitude = 2 * std::sqrt(m[m.size() / 2]) / window;
    const double from = a.frames.front().start;
    const double to = std::min(double(d.size()), a.frames.back().start + frameLen);
    double power = 0;
    std::size_t count = 0;
    for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i, ++count)
        power += double(d.samples()[i]) * d.samples()[i];
    power = count ? power / double(count) : 0;
    const double signal = amplitude * amplitude / 2;
    const double noise = std::max(power - signal, 1e-3 * signal);
    const double unit = window * noise;
    std::vector<double> margin(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Ranked& r = a.frames[i].ranked;
        margin[i] = r[1].metric < 0 ? 1e9 : (r[0].metric - r[1].metric) / unit;
    }
    // The two least sure bytes, leaving one out: a wrong message that still
    // sums right needs at least two wrong bytes, each of which had to win
    // narrowly.
    auto weakestPair = [&](std::size_t skip) {
        double w1 = 1e18, w2 = 1e18;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == skip)
                continue;
            if (margin[i] < w1) {
                w2 = w1;
                w1 = margin[i];
            } else if (margin[i] < w2) {
                w2 = margin[i];
            }
        }
        return w1 + w2;
    };

    a.message = parseFskMessage(bytes);
    if (a.message.accepted) {
        if (weakestPair(n) < kMinSureness) {
            a.message = ParsedMessage{};
            a.message.reason = "too unsure of the bits";
        }
        return;
    }

    struct Retry {
        double penalty;
        std::size_t byte;
        uint8_t value;
    };
    std::vector<Retry> passing;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 1)
            continue; // a different length byte frames a different message
        const Ranked& r = a.frames[i].ranked;
        for (std::size_t h = 1; h < r.size(); ++h) {
            if (r[h].metric < 0)
                continue;
            const double penalty = (r[0].metric - r[h].metric) / unit;
            if (penalty > kMaxPenalty + kMargin)
                continue;
            std::vector<uint8_t> b = bytes;
            b[i] = r[h].value;
            if (parseFskMessage(b).accepted)
                passing.push_back({penalty, i, r[h].value});
        }
    }
    std::sort(passing.begin(), passing.end(),
              [](const Retry& x, const Retry& y) { return x.penalty < y.penalty; });
    if (passing.empty() || passing[0].penalty > kMaxPenalty)
        return;
    if (passing.size() > 1 && passing[1].penalty < passing[0].penalty + kMargin)
        return;
    if (weakestPair(passing[0].byte) < kMinSureness)
        return;
    bytes[passing[0].byte] = passing[0].value;
    a.message = parseFskMessage(bytes);
}

// Searches a standard's view of the burst for a message start and decodes it.
Attempt decodeStandard(const Demodulator& d)
{
    Attempt best;
    best.reason = "no message";
    const double bit = d.bit();
    const double n = double(d.size());
    int attempts = 0;
    std::optional<Attempt> accepted;
    // Decodes from the start bit that fits best within half a bit of t,
    // when its frame reads as a known message type. False when it does not.
    auto tryAt = [&](double t, double& t0, bool afterMark) {
        t0 = t;
        double bestFit = -1e300;
        for (int s = -6; s <= 6; ++s) {
            const double u = t + s * bit / 12;
            if (u < 0)
                continue;
            const double f = d.fit(u, bit);
            if (f > bestFit) {
                bestFit = f;
                t0 = u;
            }
        }
        Ranked first = d.detect(t0, bit);
        if (afterMark ? !leadsWithKnownType(first) : !isKnownMessageType(first[0].value))
            return false;
        ++attempts;
        Attempt a = decodeFrom(d, t0);
        if (a.complete) {
            // The second look (neighbours in each correlation) first; the
            // plain reading when that one fails.
            Attempt second = a;
            refine(d, second);
            judge(d, second);
            if (second.message.accepted) {
                accepted = std::move(second);
                return true;
            }
            judge(d, a);
            if (a.message.accepted) {
                accepted = std::move(a);
                return true;
            }
            // Of the refused readings, the strongest explains the burst.
            if (!best.complete || a.energy > best.energy)
                best = a;
        } else if (!best.complete && a.reason != "no message") {
            best = a;
        }
        return true;
    };
    double t0 = 0;
    // First where a mark of ten bits (one may be lost in noise) ends in a
    // start bit: where the message begins after the usual seizure and mark,
    // found without trusting the first byte's bits one by one.
    for (double t = 10 * bit; t + 30 * bit <= n && attempts < 4 && !accepted; t += 1) {
        if (d.soft(t) >= 0 || d.soft(t - bit) <= 0)
            continue;
        int marks = 0;
        for (int j = 1; j <= 10; ++j)
            marks += d.soft(t - j * bit) > 0 ? 1 : 0;
        if (marks < 9)
            continue;
        t = tryAt(t, t0, true) ? t0 + 5 * bit : t + bit / 2;
    }
    // Then any start bit whose byte is near a known type bit by bit (no
    // mark before the message, or a mark too noisy to see).
    for (double t = 0; t + 30 * bit <= n && attempts < 16 && !accepted; t += 1) {
        if (d.soft(t) >= 0 || d.soft(t + 9 * bit) <= 0)
            continue;
        const uint8_t hard = d.hardByte(t, bit);
        const bool near = isKnownMessageType(hard) || __builtin_popcount(hard ^ 0x80) == 1 ||
                          __builtin_popcount(hard ^ 0x04) == 1;
        if (near && tryAt(t, t0, false))
            t = t0 + 5 * bit;
    }
    if (accepted)
        return std::move(*accepted);
    if (best.complete && best.message.reason.empty())
        best.message.reason = "no message";
    return best;
}

// One second-order section, transposed direct form II in double.
struct Section {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    double step(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

} // namespace

FskDecode decodeFskBurst(std::span<const float> x, double rate)
{
    FskDecode out;
    if (x.size() < static_cast<std::size_t>(40 * rate / 1200))
        return out;
    // Senders off their nominal tones (up to 2 %) blur a ten-bit frame's
    // correlation: when the nominal tones find nothing, the tones a little
    // off are tried, the nearest first.
    Attempt a, b;
    for (const double scale : {1.0, 0.99, 1.01, 0.98, 1.02}) {
        const Demodulator bell(x, rate, Standard::Bell202, 0, true, scale);
        const Demodulator v23(x, rate, Standard::V23, 0, true, scale);
        Attempt sa = decodeStandard(bell);
        Attempt sb = decodeStandard(v23);
        const bool first = scale == 1.0;
        if (first || sa.message.accepted || (!a.message.accepted && sa.complete && !a.complete))
            a = std::move(sa);
        if (first || sb.message.accepted || (!b.message.accepted && sb.complete && !b.complete))
            b = std::move(sb);
        if (a.message.accepted || b.message.accepted)
            break;
    }

    auto fill = [&](const Attempt& at, Standard s) {
        out.found = at.complete || at.reason == "message cut short";
        out.standard = s;
        out.message = at.message;
        if (!at.complete)
            out.message.reason = at.reason;
        if (!at.frames.empty()) {
            out.startSample = at.frames.front().start;
            out.endSample = at.frames.back().start + 10 * rate / 1200;
        }
    };
    // Both views may read the same burst; the standard whose tones fit better
    // names it. Two different messages from one burst: neither is trusted.
    if (a.message.accepted && b.message.accepted) {
        const bool same = a.message.number == b.message.number &&
                          a.message.name == b.message.name &&
                          a.message.dateTime == b.message.dateTime;
        fill(a.energy >= b.energy ? a : b,
             a.energy >= b.energy ? Standard::Bell202 : Standard::V23);
        if (!same) {
            out.message.accepted = false;
            out.message.reason = "two readings disagree";
        }
        return out;
    }
    if (a.message.accepted) {
        fill(a, b.complete && b.energy > a.energy ? Standard::V23 : Standard::Bell202);
        return out;
    }
    if (b.message.accepted) {
        fill(b, a.complete && a.energy > b.energy ? Standard::Bell202 : Standard::V23);
        return out;
    }
    if (a.complete || b.complete)
        fill(a.complete && (!b.complete || a.energy >= b.energy) ? a : b,
             a.complete && (!b.complete || a.energy >= b.energy) ? Standard::Bell202
                                                                 : Standard::V23);
    else if (a.reason == "message cut short" || b.reason == "message cut short")
        fill(a.reason == "message cut short" ? a : b,
             a.reason == "message cut short" ? Standard::Bell202 : Standard::V23);
    return out;
}

// --- the watcher -------------------------------------------------------------

// The share of a block's energy in the FSK bins (their energy over the
// block's sum of squares and length) above which a burst opens and below
// which a block counts as weak. FSK gives 0.1 and more in almost every block
// even at 0 dB SNR; speech mostly far less.
constexpr double kOpenPurity = 0.1, kKeepPurity = 0.05;

FskReceiver::FskReceiver(double rate, std::size_t blockSize) : rate_(rate), blockSize_(blockSize)
{
    // Longest burst: seizure, mark and a 255-byte message, with room.
    maxBlocks_ = static_cast<std::size_t>(3.6 * rate / double(blockSize));
    // Sixteen blocks more than the longest burst: the filter against DC and
    // hum settles on them before the burst.
    ring_.assign((maxBlocks_ + 16) * blockSize, 0.0f);
    // A tone at -56 dBm0 fills a block's bin with (A N / 2)^2.
    const double a = std::pow(10.0, (-56 - 3.14) / 20);
    minEnergy_ = std::pow(a * double(blockSize) / 2, 2);
}

void FskReceiver::block(const float* x, uint64_t first, double tone, double total,
                        std::vector<Burst>& out)
{
    // The ring holds a whole number of blocks, so a block never wraps.
    const std::size_t at = static_cast<std::size_t>(first % ring_.size());
    std::copy_n(x, blockSize_, ring_.begin() + static_cast<std::ptrdiff_t>(at));
    next_ = first + blockSize_;

    if (floor_ < 0)
        floor_ = tone;
    // FSK puts much of a block's energy into the bins of its tones, speech
    // and noise far less: a burst opens only on blocks that pure, and a
    // block of speech ends one.
    const double purity = total > 0 ? tone / (total * double(blockSize_)) : 0;
    const bool strong = tone > minEnergy_ && tone > 2.5 * floor_ && purity > kOpenPurity;
    const bool weak = !(tone > minEnergy_ && tone > 1.8 * floor_) || purity < kKeepPurity;
    if (!active_) {
        strongRun_ = strong ? strongRun_ + 1 : 0;
        if (strongRun_ >= 3) {
            active_ = true;
            weakRun_ = 0;
            const uint64_t back = 4 * blockSize_;
            activeStart_ = first + blockSize_ > back + blockSize_ ? first - back - blockSize_ : 0;
            burstMin_ = tone;
        } else {
            // The quiet line's mean level. A block well above it may be the
            // start of a weak burst, which must not lift the level it is
            // measured against: such blocks move it only slowly. A line
            // much quieter than the level is followed quickly.
            const double weight = tone < 0.5 * floor_ ? 0.2 : tone < 2 * floor_ ? 0.05 : 0.02;
            floor_ = (1 - weight) * floor_ + weight * tone;
        }
        return;
    }
    burstMin_ = std::min(burstMin_, tone);
    if (weak) {
        ++weakRun_;
    } else {
        weakRun_ = 0;
    }
    if (weakRun_ >= 3 || (next_ - activeStart_) / blockSize_ >= maxBlocks_)
        finish(out);
}

void FskReceiver::flush(std::vector<Burst>& out)
{
    if (active_)
        finish(out);
}

void FskReceiver::finish(std::vector<Burst>& out)
{
    active_ = false;
    strongRun_ = 0;
    const std::size_t cap = ring_.size();
    // Up to the block that closed the burst: the last bytes of a weak burst
    // may lie in blocks that looked weak.
    const uint64_t end = next_;
    const uint64_t begin = std::max<uint64_t>(activeStart_, end > cap ? end - cap : 0);
    std::vector<float> x(static_cast<std::size_t>(end - begin));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = ring_[(begin + i) % cap];
    FskDecode d = decodeFskBurst(x, rate_);
    if (!d.message.accepted) {
        // Fourth-order high-pass at 150 Hz, run in from as far before the
        // burst as the ring holds (its transient is gone within 30 ms), so
        // that it gives what it would have given running all along.
        const uint64_t held = next_ > cap ? next_ - cap : 0;
        const uint64_t from =
            begin - (begin > held ? std::min<uint64_t>(begin - held, 16 * blockSize_) : 0);
        Section gentle[2];
        for (int k = 0; k < 2; ++k) {
            const double q = k == 0 ? 0.5412 : 1.3066;
            const double w = 2 * std::numbers::pi * 150 / rate_, al = std::sin(w) / (2 * q),
                         c = std::cos(w), n0 = 1 + al;
            gentle[k] = {(1 + c) / 2 / n0, -(1 + c) / n0, (1 + c) / 2 / n0, -2 * c / n0,
                         (1 - al) / n0};
        }
        for (uint64_t i = from; i < end; ++i) {
            const double y = gentle[1].step(gentle[0].step(ring_[i % cap]));
            if (i >= begin)
                x[static_cast<std::size_t>(i - begin)] = static_cast<float>(y);
        }
        FskDecode f = decodeFskBurst(x, rate_);
        if (f.message.accepted || !d.found)
            d = std::move(f);
    }
    if (d.found)
        out.push_back({begin, std::move(d)});
    else // nothing like a message: perhaps the line got louder, at least
         // to the burst's quietest block
        floor_ = std::max(floor_, burstMin_);
}

} // namespace cidbox::audio
