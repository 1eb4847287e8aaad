// SPDX-License-Identifier: MIT
// Builds caller-ID packets the way a central office sends them, with the
// checksum computed here (printed examples in manuals often get it wrong),
// and the hex text a modem prints for them in its unformatted mode.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cidbox::modem::fixtures {

using Bytes = std::vector<uint8_t>;

inline void appendChecksum(Bytes& b)
{
    unsigned sum = 0;
    for (uint8_t x : b)
        sum += x;
    b.push_back(static_cast<uint8_t>((256 - (sum & 0xffu)) & 0xffu));
}

inline void appendText(Bytes& b, const std::string& s)
{
    for (char c : s)
        b.push_back(static_cast<uint8_t>(c));
}

// Single data message: MMDDHHMM and the number (or "P"/"O").
inline Bytes sdmf(const std::string& dateTime, const std::string& number)
{
    Bytes b;
    b.push_back(0x04);
    b.push_back(static_cast<uint8_t>(dateTime.size() + number.size()));
    appendText(b, dateTime);
    appendText(b, number);
    appendChecksum(b);
    return b;
}

// Multiple data message: (parameter type, value) pairs in order.
inline Bytes mdmf(const std::vector<std::pair<uint8_t, std::string>>& params, uint8_t type = 0x80)
{
    Bytes body;
    for (const auto& [t, v] : params) {
        body.push_back(t);
        body.push_back(static_cast<uint8_t>(v.size()));
        appendText(body, v);
    }
    Bytes b;
    b.push_back(type);
    b.push_back(static_cast<uint8_t>(body.size()));
    for (uint8_t x : body)
        b.push_back(x);
    appendChecksum(b);
    return b;
}

inline std::string hex(const Bytes& b)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t x : b) {
        s.push_back(digits[x >> 4]);
        s.push_back(digits[x & 15]);
    }
    return s;
}

inline Bytes withBadChecksum(Bytes b)
{
    b.back() = static_cast<uint8_t>(b.back() + 1);
    return b;
}

// The usual call: date and time, number, name.
inline Bytes mdmfCall(const std::string& number, const std::string& name = "DOE JOHN")
{
    return mdmf({{0x01, "03211405"}, {0x02, number}, {0x07, name}});
}

} // namespace cidbox::modem::fixtures
