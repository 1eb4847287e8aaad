// SPDX-License-Identifier: MIT
#include "code_page.h"

#include <cerrno>

namespace lineview {

namespace {
// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
} // namespace

CodePageDecoder::CodePageDecoder(const std::string& codeset)
    : cd_(iconv_open("UTF-8", codeset.c_str()))
{}

CodePageDecoder::~CodePageDecoder()
{
    if (cd_ != kNoConverter)
        iconv_close(cd_);
}

std::string CodePageDecoder::toUtf8(std::string_view bytes) const
{
    std::string out;
    if (cd_ == kNoConverter) {
        // A codeset iconv does not know: keep ASCII, mark the rest.
        for (unsigned char c : bytes)
            out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(kReplacement);
        return out;
    }

    iconv(cd_, nullptr, nullptr, nullptr, nullptr); // start from the initial shift state
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char chunk[64];
    while (inLeft > 0) {
        char* outPtr = chunk;
        std::size_t outLeft = sizeof chunk;
        std::size_t done = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, sizeof chunk - outLeft);
        if (done != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): skip one byte.
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush whatever a stateful codeset still holds back.
    char* outPtr = chunk;
    std::size_t outLeft = sizeof chunk;
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk, sizeof chunk - outLeft);
    return out;
}

} // namespace lineview
