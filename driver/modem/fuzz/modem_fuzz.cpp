// libFuzzer target for what a modem may print: the byte stream goes through
// the line splitter, the line parser and the call tracker, and the raw
// bytes through the packet decoder. Whatever comes in, a delivered number
// is 1 to 15 characters a caller-ID number can hold.
#include "call_tracker.h"
#include "cid_parse.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace cidbox::modem;

void checkNumber(const std::string& n)
{
    if (n.empty() || n.size() > kMaxNumberChars) std::abort();
    if (n == kPrivateMark || n == kUnavailableMark) return;
    for (char c : n)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    LineSplitter splitter;
    CallTracker tracker;
    auto now = Clock::time_point{};
    auto feed = [&](const std::string& line) {
        if (line.size() > LineSplitter::kMaxLine) std::abort();
        const ParsedLine p = parseModemLine(line);
        if (p.kind == LineKind::Number) checkNumber(p.value);
        now += std::chrono::seconds(1);
        if (auto r = tracker.onLine(p, now); r.number) checkNumber(*r.number);
    };
    // Two halves, as reads from a device split the stream anywhere.
    for (const auto& l : splitter.push(text.substr(0, size / 2))) feed(l);
    for (const auto& l : splitter.push(text.substr(size / 2))) feed(l);
    if (splitter.hasPartial()) feed(splitter.takePartial());

    const PacketResult r = decodeCidPacket({data, size});
    if (r.status == PacketStatus::Ok && r.packet.hasNumber) checkNumber(r.packet.number);
    if (auto n = normaliseNumber(text)) checkNumber(*n);
    if (auto b = parseHexBytes(text); b && b->size() * 2 > size) std::abort();
    return 0;
}
