// SPDX-License-Identifier: MIT
#include "call_tracker.h"

#include <algorithm>

namespace cidbox::modem {

// Pauses are held in rising order, so one pass cuts from left to right. "NMBR = 5551212RING" with
// a pause at offset 14 gives "NMBR = 5551212" and "RING". A pause whose following text starts no
// new line is ignored, so a value that arrived in two pieces stays whole.
void LineSplitter::emit(std::string line, std::vector<std::string>& out)
{
    std::size_t start = 0;
    // A pause at the very end of the line has no text behind it, and the test against the size
    // also keeps substr in range.
    for (const std::size_t at : pauses_)
        if (at > start && at < line.size() && beginsNewLine(std::string_view(line).substr(at))) {
            out.push_back(line.substr(start, at - start));
            start = at;
        }
    pauses_.clear();
    out.push_back(start == 0 ? std::move(line) : line.substr(start));
}

// Has to run before the next bytes are pushed: the current size of partial_ is then the offset of
// the first byte after the pause. Comparing with the last entry keeps one offset from being stored
// twice.
void LineSplitter::markPause()
{
    if (!partial_.empty() && !overlong_ && (pauses_.empty() || pauses_.back() != partial_.size()))
        pauses_.push_back(partial_.size());
}

std::vector<std::string> LineSplitter::push(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            // With CR LF the CR ends the line and the LF finds partial_ empty, so no empty line
            // comes out.
            if (!overlong_ && !partial_.empty())
                emit(std::move(partial_), lines);
            // The move above leaves partial_ in an unspecified state, and clearing gives it a
            // known one before the next byte is added.
            partial_.clear();
            pauses_.clear();
            overlong_ = false;
        } else if (!overlong_) {
            // Byte 641 of a line throws away all 640 held so far. overlong_ then swallows the rest
            // until CR or LF, so the tail of noise is not read as a line of its own.
            if (partial_.size() >= kMaxLine) {
                partial_.clear();
                pauses_.clear();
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
    pauses_.clear();
    overlong_ = false;
    return out;
}

// ringNumber_, ringNumberAt_ and lastReal_ outlive the burst on purpose: number() needs them to
// know a number repeated after the next RING, and a mark that follows a real number.
void CallTracker::closeBurst()
{
    burstOpen_ = false;
    burstBad_ = false;
    burstNumbers_.clear();
}

CallTracker::Result CallTracker::number(const std::string& value, bool perRing,
                                        Clock::time_point now)
{
    Result r;
    const bool isMark = value == kPrivateMark || value == kUnavailableMark;
    const bool inBurst =
        std::find(burstNumbers_.begin(), burstNumbers_.end(), value) != burstNumbers_.end();
    // Each repeat moves the time on, so the rings may last longer than kCallGap altogether: the
    // same number at 0, 6 and 12 seconds is one call, as no step exceeds 8 seconds.
    if (perRing && value == ringNumber_ && now - ringNumberAt_ <= kCallGap) {
        ringNumberAt_ = now; // printed again with the next RING: the same call
        return r;
    }
    // Numbers of the repeating kind come on lines of their own, so a garbled field in the
    // formatted block does not hold them back.
    if (!perRing && burstBad_) {
        r.dropped = "number " + value + " in a caller-ID burst with a garbled field";
        return r;
    }
    if (inBurst)
        return r; // the same message again (formatted and as a packet)
    // Any earlier entry of the burst is enough here, a mark included, so a second, different mark
    // in one burst is dropped as well.
    if (isMark && (!burstNumbers_.empty() || (lastReal_ && now - *lastReal_ <= kCallGap))) {
        r.dropped = "mark " + value + " right after the number: the network masked it";
        return r;
    }
    // A stuck device repeating fresh numbers must not grow the list.
    if (burstNumbers_.size() >= kMaxRemembered)
        burstNumbers_.clear();
    burstNumbers_.push_back(value);
    // Marks do not set this time, so a real number has to come first for a later mark to count as
    // masking.
    if (!isMark)
        lastReal_ = now;
    if (perRing) {
        ringNumber_ = value;
        ringNumberAt_ = now;
    }
    r.number = value;
    return r;
}

CallTracker::Result CallTracker::onLine(const ParsedLine& line, Clock::time_point now)
{
    // Tested before the line is handled, so a line after a long quiet starts afresh instead of
    // joining the old burst.
    if (anyLine_ && now - last_ > kCallGap) {
        closeBurst();
        afterRing_ = false;
    }
    // Taken and cleared at once: bare digits count only when the line directly before them was a
    // RING.
    const bool afterRing = afterRing_;
    afterRing_ = false;
    Result r;
    switch (line.kind) {
    case LineKind::Ring:
        if (burstOpen_)
            closeBurst();
        afterRing_ = true;
        if (!line.value.empty()) {
            r = number(line.value, true, now);
            burstOpen_ = true;
        }
        break;
    case LineKind::Digits:
        if (!afterRing)
            return r; // digits elsewhere are no number
        r = number(line.value, true, now);
        burstOpen_ = true;
        break;
    case LineKind::Number:
        r = number(line.value, line.perRing, now);
        burstOpen_ = true;
        break;
    // number() now refuses the formatted numbers that follow, until a RING or a long quiet closes
    // the burst.
    case LineKind::Malformed:
        burstOpen_ = true;
        burstBad_ = true;
        r.dropped = line.value;
        break;
    case LineKind::BadPacket:
        burstOpen_ = true; // a damaged packet spoils only itself
        r.dropped = line.value;
        break;
    case LineKind::Name:
    case LineKind::Date:
    case LineKind::Time:
    case LineKind::Message:
        burstOpen_ = true;
        break;
    default:
        return r; // result codes, echoes, noise: no part of a call
    }
    // Only lines that belong to a call get here. With a number at 0 s, OK at 5 s and a number at 9
    // s, the gap is 9 seconds and the burst has ended.
    anyLine_ = true;
    last_ = now;
    return r;
}

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Looser than parseHexBytes, as an odd count of digits passes; the joined text is judged as a
// whole later.
bool isHexText(std::string_view s)
{
    s = trimmed(s);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
               c == ' ';
    });
}

// A hex packet whose own length and checksum say it is whole.
bool isWholePacket(std::string_view s)
{
    const auto bytes = parseHexBytes(trimmed(s));
    return bytes && decodeCidPacket(*bytes).status == PacketStatus::Ok;
}

} // namespace

void CallerIdStream::parsed(const ParsedLine& p, Clock::time_point now, std::vector<Event>& out)
{
    const CallTracker::Result r = tracker_.onLine(p, now);
    out.push_back({p, r.number, r.dropped});
}

void CallerIdStream::dropPendingHex(Clock::time_point now, std::vector<Event>& out)
{
    pendingHex_.clear();
    parsed({LineKind::BadPacket, "packet: the rest of a wrapped packet never came", false}, now,
           out);
}

void CallerIdStream::line(std::string text, Clock::time_point now, std::vector<Event>& out)
{
    // A wrapped packet may take more than two lines: while the joined text is still a first part
    // and below kMaxLine it goes on waiting.
    if (!pendingHex_.empty()) {
        if (isHexText(text)) {
            text = pendingHex_ + std::string(trimmed(text));
            pendingHex_.clear();
            ParsedLine joined = parseModemLine(text);
            if (joined.kind == LineKind::HexPart && text.size() < LineSplitter::kMaxLine) {
                pendingHex_ = std::move(text);
                return;
            }
            // HexPart here means the joined text reached the length limit without becoming whole,
            // so waiting ends.
            if (joined.kind == LineKind::HexPart || joined.kind == LineKind::Digits ||
                joined.kind == LineKind::Other)
                joined = {LineKind::BadPacket, "packet: wrapped lines do not make a packet", false};
            parsed(joined, now, out);
            return;
        }
        // A line that is not hex ends the wait but is still parsed below, so a RING after half a
        // packet is not lost.
        dropPendingHex(now, out);
    }
    ParsedLine p = parseModemLine(text);
    if (p.kind == LineKind::HexPart) {
        pendingHex_ = std::move(p.value);
        return;
    }
    parsed(p, now, out);
}

std::vector<CallerIdStream::Event> CallerIdStream::push(std::string_view bytes,
                                                        Clock::time_point now)
{
    std::vector<Event> out;
    // The mark must be set before the new bytes go in, or the offset would lie behind them.
    if (now - lastByte_ >= timing_.packetQuiet)
        splitter_.markPause();
    lastByte_ = now;
    for (auto& l : splitter_.push(bytes))
        line(std::move(l), now, out);
    return out;
}

std::optional<Clock::time_point> CallerIdStream::nextDeadline() const
{
    std::optional<Clock::time_point> at;
    if (splitter_.hasPartial()) {
        // The held first part is counted in, so the last piece of a wrapped packet needs only the
        // short quiet as well.
        const bool whole = isWholePacket(pendingHex_ + splitter_.partial());
        at = lastByte_ + (whole ? timing_.packetQuiet : timing_.lineSilence);
    }
    if (!pendingHex_.empty()) {
        const auto t = lastByte_ + timing_.lineSilence;
        at = at ? std::min(*at, t) : t;
    }
    return at;
}

std::vector<CallerIdStream::Event> CallerIdStream::onQuiet(Clock::time_point now)
{
    std::vector<Event> out;
    const auto quiet = now - lastByte_;
    if (splitter_.hasPartial()) {
        const bool whole = isWholePacket(pendingHex_ + splitter_.partial());
        // Same conditions as in nextDeadline(): if they differed, the caller could wake at a
        // deadline and find nothing done.
        if (quiet >= timing_.lineSilence || (whole && quiet >= timing_.packetQuiet)) {
            splitter_.markPause();
            // An added line end sends the open text down the usual path. If the modem's own line
            // end comes later, it meets an empty partial_ and is skipped.
            for (auto& l : splitter_.push("\n"))
                line(std::move(l), now, out);
        }
    }
    // Checked after the step above, which may just have made an unterminated first part pending;
    // after the long silence it is dropped in the same call.
    if (!pendingHex_.empty() && quiet >= timing_.lineSilence)
        dropPendingHex(now, out);
    return out;
}

// The timing stays as configured. lastByte_ may keep its old value, since with no partial text
// markPause() does nothing and there is no deadline.
void CallerIdStream::reset()
{
    splitter_ = LineSplitter();
    tracker_.reset();
    pendingHex_.clear();
}

} // namespace cidbox::modem
