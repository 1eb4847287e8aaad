// SPDX-License-Identifier: MIT
// The box's bytes to UTF-8, through iconv.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace lineview {

// The code page of the box's numbers, under every locale: the box writes
// GB2312, as it does for Test and dial. GB18030 reads every GB2312 sequence
// as GB2312 does, and also the GBK characters of code page 936 (as Test
// decodes them).
inline constexpr const char* kBoxCodeset = "GB18030";

class CodePageDecoder {
public:
    explicit CodePageDecoder(const std::string& codeset);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // Undecodable or cut-off sequences become U+FFFD, one for each byte
    // skipped, so a broken number still shows what can be read. So does a
    // character that would rearrange the text around it rather than show
    // (a C1 control, a line or paragraph separator, a bidirectional
    // control, a letter of a right-to-left script): the digits always show
    // in the order the box sent them. A C0 control or DEL shows as its
    // Unicode control picture (a tab as U+2409), so the whole number shows.
    std::string toUtf8(std::string_view bytes) const;

private:
    iconv_t cd_;
};

} // namespace lineview
