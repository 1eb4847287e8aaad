#include "call_tracker.h"

namespace cidbox::modem {

std::vector<std::string> LineSplitter::push(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!overlong_ && !partial_.empty()) lines.push_back(std::move(partial_));
            partial_.clear();
            overlong_ = false;
        } else if (!overlong_) {
            if (partial_.size() >= kMaxLine) {
                partial_.clear();
                overlong_ = true;
            } else {
                partial_.push_back(c);
            }
        }
    }
    return lines;
}

std::string LineSplitter::takePartial()
{
    std::string out = overlong_ ? std::string() : std::move(partial_);
    partial_.clear();
    overlong_ = false;
    return out;
}

void CallTracker::touch(Clock::time_point now)
{
    if (!inCall_ || now - last_ > kCallGap) {
        inCall_ = true;
        delivered_.clear();
        bad_ = false;
    }
    last_ = now;
}

CallTracker::Result CallTracker::onLine(const ParsedLine& line, Clock::time_point now)
{
    Result r;
    switch (line.kind) {
    case LineKind::Ring:
    case LineKind::Name:
    case LineKind::Date:
    case LineKind::Time:
    case LineKind::Message:
        touch(now);
        break;
    case LineKind::Malformed:
        touch(now);
        bad_ = true;
        r.dropped = line.value;
        break;
    case LineKind::Number:
        touch(now);
        if (bad_) {
            r.dropped = "number " + line.value + " in a call block with a malformed field";
        } else if (!delivered_.contains(line.value)) {
            // A stuck device repeating fresh numbers must not grow the set.
            if (delivered_.size() >= kMaxRemembered) delivered_.clear();
            delivered_.insert(line.value);
            r.number = line.value;
        }
        break;
    default:
        break;
    }
    return r;
}

}  // namespace cidbox::modem
