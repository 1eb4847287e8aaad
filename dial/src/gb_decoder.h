// SPDX-License-Identifier: MIT
// gb_decoder.h - the program's GB2312 byte strings to Qt text, through glibc
// iconv's GB18030, as Test and lineview read the box's bytes.
#pragma once

#include <QString>

#include <iconv.h>

namespace dial {

class GbDecoder {
public:
    GbDecoder();
    ~GbDecoder();
    GbDecoder(const GbDecoder&) = delete;
    GbDecoder& operator=(const GbDecoder&) = delete;

    // Decodes a zero-ended string. GB18030 reads every GB2312 sequence as
    // GB2312 does, and the GBK characters that the Windows "GB2312" code
    // page (936) can put in a number. A byte that starts no character there
    // shows as U+FFFD and the bytes behind it are read on their own; so does
    // a character that would lay the number out in another order (a C1 or
    // bidirectional control, a line separator, a letter of a right-to-left
    // script), which only GB18030's four-byte codes reach. A C0 control or
    // DEL shows as its Unicode control picture (a tab as U+2409).
    QString decode(const char* text) const;

private:
    iconv_t cd_;
};

} // namespace dial
