// SPDX-License-Identifier: MIT
// Turns the box's number bytes (GB2312 code page) into text. glibc iconv
// does the work; the descriptor is opened once and closed with the object.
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
    // cannot start one; a character cut off at the end becomes one U+FFFD.
    // Never throws for bad input.
    QString decode(const char* bytes, std::size_t size);

private:
    iconv_t cd_;
};

} // namespace tester
