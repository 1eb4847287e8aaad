// SPDX-License-Identifier: MIT
// From the modem's byte stream to the numbers a line delivers: lines cut at
// CR or LF, and calls told apart so that a number counts once per call.
// Plain logic with the time passed in, so tests need no clock or device.
#pragma once

#include "cid_parse.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::modem {

using Clock = std::chrono::steady_clock;

// Cuts bytes into lines at CR or LF (CR LF, LF CR, bare CR and bare LF all
// work); empty lines are skipped. A line longer than kMaxLine (noise, a
// stuck device) is thrown away up to its end, so memory stays bounded.
// Where the modem paused inside a line and what came after the pause begins
// a line of its own (RING, a caller-ID tag), the modem left out a line end
// there: the line is cut at the pause.
class LineSplitter {
public:
    static constexpr std::size_t kMaxLine = 640; // a full MDMF packet in hex fits

    // Complete lines in the order they ended.
    std::vector<std::string> push(std::string_view bytes);
    // The modem fell quiet after the bytes pushed so far.
    void markPause();
    // The text after the last line end (a line the modem left open, or one
    // still arriving), which the reader takes only once something shows it
    // is complete.
    std::string takePartial();
    bool hasPartial() const { return !partial_.empty(); }
    const std::string& partial() const { return partial_; }

private:
    void emit(std::string line, std::vector<std::string>& out);

    std::string partial_;
    bool overlong_ = false;
    std::vector<std::size_t> pauses_; // offsets in partial_ where the modem paused
};

// What one line of the modem means for the calls.
//
// A caller-ID burst is the run of caller-ID lines the modem prints for one
// message (DATE, TIME, NMBR, NAME, MESG, and the same message as a hex
// packet); a RING after it, or more than kCallGap of quiet, ends it. Each
// burst is a call: a second burst after a RING is a new call even with the
// same number (a quick redial). Within one burst the same number counts
// once, and a withheld mark after a real number is the network masking it
// (one call, the real number). Numbers that some adaptors repeat after
// every RING of one call (+CLIP, FM:, RING with a number, bare digits) count
// once while the rings go on. A garbled field of a formatted burst drops the
// rest of that burst; a damaged packet drops only itself.
class CallTracker {
public:
    static constexpr Clock::duration kCallGap = std::chrono::seconds(8);
    static constexpr std::size_t kMaxRemembered = 16;

    struct Result {
        std::optional<std::string> number; // deliver this
        std::string dropped;               // why a field was dropped (debug report)
    };

    Result onLine(const ParsedLine& line, Clock::time_point now);
    // The device was reopened: whatever came before belongs to no call.
    void reset() { *this = CallTracker(); }

private:
    void closeBurst();
    Result number(const std::string& value, bool perRing, Clock::time_point now);

    bool burstOpen_ = false; // caller-ID lines seen since the last RING
    bool burstBad_ = false;  // a formatted field of this burst was garbled
    std::vector<std::string> burstNumbers_;
    bool afterRing_ = false; // the line before was a RING
    bool anyLine_ = false;
    Clock::time_point last_{};
    std::optional<Clock::time_point> lastReal_; // last real number delivered
    std::string ringNumber_;                    // last number of the repeating kind
    Clock::time_point ringNumberAt_{};
};

// The whole way from bytes to deliveries for one modem: the splitter, the
// join of hex packets wrapped over two lines, the line parser and the call
// tracker, with the rule for a line the modem left unterminated. The reader
// thread and the tests drive it the same way: push what was read, and call
// onQuiet when nothing came until nextDeadline().
class CallerIdStream {
public:
    struct Timing {
        // A hex packet without its line end counts after this quiet: its own
        // length and checksum show it is whole. A quiet this long inside a
        // line is a pause where the line may be cut (see LineSplitter).
        std::chrono::milliseconds packetQuiet{150};
        // Any other unterminated line counts only after this much silence
        // (seconds: a slow link or a busy USB hub pauses inside lines).
        std::chrono::milliseconds lineSilence{3000};
    };

    struct Event {
        ParsedLine line;
        std::optional<std::string> number; // deliver this
        std::string dropped;               // why something was dropped
    };

    CallerIdStream() = default;
    explicit CallerIdStream(Timing timing) : timing_(timing) {}

    std::vector<Event> push(std::string_view bytes, Clock::time_point now);
    // Nothing arrived since the last push until NOW.
    std::vector<Event> onQuiet(Clock::time_point now);
    // When onQuiet has something to decide; none while nothing is pending.
    std::optional<Clock::time_point> nextDeadline() const;
    bool hasPending() const { return splitter_.hasPartial() || !pendingHex_.empty(); }
    // A reopened device: partial lines and the current call are forgotten.
    void reset();

private:
    void line(std::string text, Clock::time_point now, std::vector<Event>& out);
    void parsed(const ParsedLine& p, Clock::time_point now, std::vector<Event>& out);
    void dropPendingHex(Clock::time_point now, std::vector<Event>& out);

    Timing timing_;
    LineSplitter splitter_;
    CallTracker tracker_;
    std::string pendingHex_; // first part of a wrapped packet
    Clock::time_point lastByte_{};
};

} // namespace cidbox::modem
