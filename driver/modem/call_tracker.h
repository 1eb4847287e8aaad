// From the modem's byte stream to the numbers a line delivers: lines cut at
// CR or LF, and calls told apart so that a number counts once per call.
// Plain logic with the time passed in, so tests need no clock or device.
#pragma once

#include "cid_parse.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::modem {

using Clock = std::chrono::steady_clock;

// Cuts bytes into lines at CR or LF (CR LF, LF CR, bare CR and bare LF all
// work); empty lines are skipped. A line longer than kMaxLine (noise, a
// stuck device) is thrown away up to its end, so memory stays bounded.
class LineSplitter {
public:
    static constexpr std::size_t kMaxLine = 640;  // a full MDMF packet in hex fits

    // Complete lines in the order they ended.
    std::vector<std::string> push(std::string_view bytes);
    // The text after the last line end (a line the modem left open), which
    // the reader takes once the device has been quiet for a moment.
    std::string takePartial();
    bool hasPartial() const { return !partial_.empty(); }

private:
    std::string partial_;
    bool overlong_ = false;
};

// What one line of the modem means for the calls. A call is the run of
// RINGs and caller-ID fields with no pause longer than kCallGap; a number
// is delivered the moment its field arrives, once per call. A call block in
// which a caller-ID field or packet was malformed delivers nothing more.
class CallTracker {
public:
    static constexpr Clock::duration kCallGap = std::chrono::seconds(8);
    static constexpr std::size_t kMaxRemembered = 16;

    struct Result {
        std::optional<std::string> number;  // deliver this
        std::string dropped;                // why a field was dropped (debug report)
    };

    Result onLine(const ParsedLine& line, Clock::time_point now);

private:
    void touch(Clock::time_point now);

    bool inCall_ = false;
    Clock::time_point last_{};
    std::set<std::string> delivered_;
    bool bad_ = false;
};

}  // namespace cidbox::modem
