// SPDX-License-Identifier: MIT
// gb2312.h - GB2312 byte strings to Qt text, through glibc iconv.
#pragma once

#include <QString>

#include <iconv.h>

namespace dial {

class Gb2312Decoder {
public:
    Gb2312Decoder();
    ~Gb2312Decoder();
    Gb2312Decoder(const Gb2312Decoder&) = delete;
    Gb2312Decoder& operator=(const Gb2312Decoder&) = delete;

    // Decodes a zero-ended GB2312 string; a byte that is not GB2312 shows
    // as U+FFFD.
    QString decode(const char* text) const;

private:
    iconv_t cd_;
};

} // namespace dial
