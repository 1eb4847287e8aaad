// SPDX-License-Identifier: MIT
#include "gb2312.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dial {

Gb2312Decoder::Gb2312Decoder() : cd_(iconv_open("UTF-16LE", "GB2312"))
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no GB2312 converter");
}

Gb2312Decoder::~Gb2312Decoder()
{
    iconv_close(cd_);
}

QString Gb2312Decoder::decode(const char* text) const
{
    QString result;
    char* in = const_cast<char*>(text);
    size_t inLeft = std::strlen(text);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char16_t chunk[64];
        char* out = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof chunk;
        const size_t rc = iconv(cd_, &in, &inLeft, &out, &outLeft);
        result.append(reinterpret_cast<const QChar*>(chunk),
                      static_cast<qsizetype>((sizeof chunk - outLeft) / sizeof(char16_t)));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // EILSEQ or a sequence cut off at the end: skip one byte.
            result.append(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
        }
    }
    return result;
}

} // namespace dial
