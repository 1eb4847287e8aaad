// SPDX-License-Identifier: MIT
#include "code_page.h"

#include <cerrno>

namespace lineview {

namespace {
// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Characters that GB18030's four-byte codes reach and that would change how
// the rest of the number is laid out instead of showing: the C1 controls,
// the line and paragraph separators and the bidirectional controls (an
// override would show "123" as "321").
bool isLayoutControl(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The blocks of the right-to-left scripts (Hebrew, Arabic, Syriac, Thaana and
// the others, their presentation forms and the historic ones): one such
// letter before digit groups makes them show in reverse order ("א12 34" as
// "34 12א"). No GB2312 character lies in them.
bool isRightToLeft(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

bool rearrangesText(char32_t c)
{
    return isLayoutControl(c) || isRightToLeft(c);
}

// The picture of a C0 control or DEL (U+2400 to U+241F, U+2421) in UTF-8:
// in the one-line text box a tab or a line feed would push the rest of the
// number out of sight, or show as a space inside it.
std::string controlPicture(char32_t c)
{
    const char32_t picture = c == 0x7F ? 0x2421 : 0x2400 + c;
    return {static_cast<char>(0xE0 | (picture >> 12)),
            static_cast<char>(0x80 | ((picture >> 6) & 0x3F)),
            static_cast<char>(0x80 | (picture & 0x3F))};
}

// Each such character of iconv's UTF-8 made U+FFFD, each control its picture.
std::string shownText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (rearrangesText(c))
            out += kReplacement;
        else if (c < 0x20 || c == 0x7F)
            out += controlPicture(c);
        else
            out.append(utf8, i, n);
        i += n;
    }
    return out;
}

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
    return shownText(out);
}

} // namespace lineview
