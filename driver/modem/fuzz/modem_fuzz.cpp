// SPDX-License-Identifier: MIT
// libFuzzer target for what a modem may print: the byte stream goes through
// the whole caller-ID stream (splitter, wrapped packets, parser, tracker)
// with pauses, as do the transcript files of the tests (the corpus holds
// them); the raw bytes also go through the packet decoder and the escapes
// of the debug capture. Whatever comes in, a delivered number is 1 to 15
// characters a caller-ID number can hold.
#include "call_tracker.h"
#include "cid_parse.h"
#include "escaped_text.h"
#include "transcript_file.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace cidbox::modem;

void checkNumber(const std::string& n)
{
    if (n.empty() || n.size() > kMaxNumberChars)
        std::abort();
    if (n == kPrivateMark || n == kUnavailableMark)
        return;
    for (char c : n)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#'))
            std::abort();
}

} // namespace

// Feeds a stream as the reader thread does, with the quiet rule applied at
// every deadline that passes in a pause.
struct Player {
    CallerIdStream stream;
    Clock::time_point now{};
    void take(const std::vector<CallerIdStream::Event>& events)
    {
        for (const auto& e : events) {
            if (e.line.kind == LineKind::Number)
                checkNumber(e.line.value);
            if (e.number)
                checkNumber(*e.number);
        }
    }
    void quiet(std::chrono::milliseconds d)
    {
        const auto until = now + d;
        for (int guard = 0; guard < 8; ++guard) {
            const auto at = stream.nextDeadline();
            if (!at || *at > until)
                break;
            take(stream.onQuiet(*at));
        }
        now = until;
    }
    void push(std::string_view bytes) { take(stream.push(bytes, now)); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // A transcript file (the corpus holds them all): its chunks and pauses.
    std::string error;
    if (const auto t = cidbox::modem::testkit::parseTranscript(text, error)) {
        Player p;
        for (const auto& c : t->chunks) {
            p.quiet(std::chrono::milliseconds(c.pauseBeforeMs));
            p.push(c.bytes);
        }
        p.quiet(std::chrono::hours(1));
    }

    // Raw bytes in two reads with a pause between them as long as the first
    // byte says (0 to 4 s: around every rule of the reader), then silence.
    {
        Player p;
        const std::size_t cut = size / 2;
        p.push(text.substr(0, cut));
        p.quiet(std::chrono::milliseconds(size ? data[0] * 16 : 0));
        p.push(text.substr(cut));
        p.quiet(std::chrono::hours(1));
    }

    // The old path: every line parsed and tracked on its own.
    LineSplitter splitter;
    CallTracker tracker;
    auto now = Clock::time_point{};
    auto feed = [&](const std::string& line) {
        if (line.size() > LineSplitter::kMaxLine)
            std::abort();
        const ParsedLine p = parseModemLine(line);
        if (p.kind == LineKind::Number)
            checkNumber(p.value);
        now += std::chrono::seconds(1);
        if (auto r = tracker.onLine(p, now); r.number)
            checkNumber(*r.number);
    };
    for (const auto& l : splitter.push(text))
        feed(l);
    if (splitter.hasPartial())
        feed(splitter.takePartial());

    const PacketResult r = decodeCidPacket({data, size});
    if (r.status == PacketStatus::Ok && r.packet.hasNumber)
        checkNumber(r.packet.number);
    if (auto n = normaliseNumber(text))
        checkNumber(*n);
    if (auto b = parseHexBytes(text); b && b->size() * 2 > size)
        std::abort();
    if (auto u = cidbox::modem::unescapeBytes(text); u && u->size() > size)
        std::abort();
    (void)beginsNewLine(text);
    return 0;
}
