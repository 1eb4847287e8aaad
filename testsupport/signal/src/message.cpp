// SPDX-License-Identifier: MIT
#include "cidbox_signal/message.h"

#include <algorithm>
#include <stdexcept>

namespace cidbox::testsignal {

uint8_t checksum(std::span<const uint8_t> bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(-sum & 0xFF);
}

std::vector<uint8_t> frame(uint8_t type, std::span<const uint8_t> body)
{
    if (body.size() > 255)
        throw std::invalid_argument("message body longer than 255 bytes");
    std::vector<uint8_t> out(body.size() + 2);
    out[0] = type;
    out[1] = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), out.begin() + 2);
    out.push_back(checksum(out));
    return out;
}

std::vector<uint8_t> sdmf(const CallFields& f)
{
    std::string body = f.dateTime;
    if (f.numberAbsent)
        body += f.numberAbsent;
    else
        body += f.number;
    return frame(kSdmfCallerId,
                 std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

std::vector<uint8_t> mdmf(const std::vector<Parameter>& params, uint8_t type)
{
    std::vector<uint8_t> body;
    for (const Parameter& p : params) {
        if (p.value.size() > 255)
            throw std::invalid_argument("parameter longer than 255 bytes");
        body.push_back(p.type);
        body.push_back(static_cast<uint8_t>(p.value.size()));
        body.insert(body.end(), p.value.begin(), p.value.end());
    }
    return frame(type, body);
}

std::vector<Parameter> callParameters(const CallFields& f, const std::vector<Parameter>& extra)
{
    std::vector<Parameter> out;
    if (!f.dateTime.empty())
        out.push_back({param::kDateTime, f.dateTime});
    if (f.numberAbsent)
        out.push_back({param::kNumberAbsent, std::string(1, f.numberAbsent)});
    else if (!f.number.empty())
        out.push_back({param::kNumber, f.number});
    if (f.nameAbsent)
        out.push_back({param::kNameAbsent, std::string(1, f.nameAbsent)});
    else if (!f.name.empty())
        out.push_back({param::kName, f.name});
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::vector<uint8_t> corrupt(std::vector<uint8_t> m, Corruption c)
{
    switch (c) {
    case Corruption::None:
        break;
    case Corruption::BadChecksum:
        if (!m.empty())
            m.back() ^= 0x10;
        break;
    case Corruption::Truncated:
        m.resize(m.size() > 4 ? m.size() - 3 : 1);
        break;
    case Corruption::WrongLength:
        if (m.size() >= 2) {
            ++m[1];
            m.pop_back();
            m.push_back(checksum(m)); // a consistent checksum: only the length is wrong
        }
        break;
    case Corruption::NoMessage:
        m.clear();
        break;
    }
    return m;
}

std::string dtmfDigits(const CallFields& f, DtmfForm form)
{
    if (f.numberAbsent == 'P')
        return "D1#";
    if (f.numberAbsent)
        return "D3#";
    switch (form) {
    case DtmfForm::AC:
        return "A" + f.number + "C";
    case DtmfForm::AHash:
        return "A" + f.number + "#";
    case DtmfForm::DC:
        return "D" + f.number + "C";
    case DtmfForm::HashEnd:
        return f.number + "#";
    }
    return f.number;
}

} // namespace cidbox::testsignal
