// SPDX-License-Identifier: MIT
// libFuzzer target for the caller-ID message rules: any bytes as an FSK
// message and as DTMF symbols. Whatever comes in, an accepted message holds
// a number of 1 to 20 digits (or P / O), a name of printable ASCII
// and a date of 8 digits or none; a refused one holds no number and says why.
#include "cid_message.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace cidbox::audio;

void check(const ParsedMessage& m)
{
    if (!m.accepted) {
        if (m.reason.empty() || !m.number.empty())
            std::abort();
        return;
    }
    if (!m.reason.empty() || m.number.empty() || m.number.size() > kMaxNumberDigits)
        std::abort();
    if (m.number != "P" && m.number != "O")
        for (std::size_t i = 0; i < m.number.size(); ++i) {
            const char c = m.number[i];
            if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && i == 0)))
                std::abort();
        }
    for (unsigned char c : m.name)
        if (c < 0x20 || c >= 0x7F)
            std::abort();
    if (!m.dateTime.empty() && m.dateTime.size() != 8)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(parseFskMessage(std::span<const uint8_t>(data, size)));
    check(parseDtmfMessage(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
