// SPDX-License-Identifier: MIT
// The caller-ID decoder for one phone line heard as audio: Bell 202 FSK,
// V.23 FSK and DTMF caller ID, all detected at once on the same samples.
// Plain signal processing: no threads, no I/O, no clock of its own (time is
// counted in samples fed), so the backend can run one per channel and the
// tests can feed it generated signals.
//
// Extensions beyond the first interface (callers may rely on them):
//   Message::endSeconds - where the burst ends in the line's stream.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cidbox::audio {

enum class Standard { Bell202, V23, Dtmf };

// "bell202", "v23", "dtmf".
const char* standardName(Standard);

// One caller-ID message heard on the line.
struct Message {
    Standard standard = Standard::Bell202;
    double offsetSeconds = 0; // where the burst starts in this line's stream
    bool accepted = false;    // passed every check (checksum, framing, completeness)
    std::string reason;       // why it was rejected, empty when accepted
    std::string number;       // digits, or "P" (withheld) / "O" (unavailable)
    std::string name;         // empty when absent
    std::string dateTime;     // "MMDDhhmm" when present, else empty
    double endSeconds = 0;    // where the burst ends in this line's stream
};

// One phone line (one channel); all three standards at once. Messages come
// out of feed() as soon as their checks pass (or fail, with the reason).
// One number per call: an accepted message with the number of the one
// before, starting less than 2 s after that one ended, is the same
// transmission repeated (twice, or in another standard) and is not given
// again; any later burst is a new call, whatever its number.
class LineDecoder {
public:
    explicit LineDecoder(double sampleRate); // 8000..48000
    ~LineDecoder();
    LineDecoder(const LineDecoder&) = delete;
    LineDecoder& operator=(const LineDecoder&) = delete;
    LineDecoder(LineDecoder&&) noexcept;
    LineDecoder& operator=(LineDecoder&&) noexcept;

    // Samples in [-1, 1]; found messages are appended to out.
    void feed(const float* samples, std::size_t count, std::vector<Message>& out);
    // End of stream: whatever burst is still open is decided now.
    void flush(std::vector<Message>& out);
    // Recent signal level in dB relative to full scale (a full-scale sine
    // reads -3), for status displays; -120 for silence.
    double levelDbfs() const;
    // No burst is open in any standard (a message takes longer to be heard
    // than 40 ms, so nothing can come out of the next 40 ms of samples).
    bool idle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace cidbox::audio
