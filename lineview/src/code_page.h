// Bytes in the system's multibyte code page to UTF-8, through iconv.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace lineview {

// The codeset of the locale the process runs in (nl_langinfo(CODESET));
// setlocale(LC_ALL, "") must have run before.
std::string systemCodeset();

class CodePageDecoder {
public:
    explicit CodePageDecoder(const std::string &codeset);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    // Undecodable or cut-off sequences become U+FFFD, one for each byte
    // skipped, so a broken number still shows what can be read.
    std::string toUtf8(std::string_view bytes) const;

private:
    iconv_t cd_;
};

} // namespace lineview
