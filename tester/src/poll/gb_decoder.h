// SPDX-License-Identifier: MIT
// Turns the box's number bytes (GB2312 code page) into text. glibc iconv
// does the work; the descriptor is opened at the first byte beyond ASCII and
// closed with the object.
#pragma once

#include <QString>

#include <cstddef>
#include <iconv.h>

namespace tester {

class GbDecoder {
public:
    GbDecoder();
    ~GbDecoder();
    GbDecoder(const GbDecoder&) = delete;
    GbDecoder& operator=(const GbDecoder&) = delete;

    // Bytes that do not form a character become U+FFFD, one per byte that
    // cannot start one there, also near the end: "12\xA1\x308" is "12\uFFFD08".
    // Never throws for bad input.
    QString decode(const char* bytes, std::size_t size);

private:
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    bool opened_ = false;
};

} // namespace tester
