// SPDX-License-Identifier: MIT
#include "gb_decoder.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dial {

namespace {

// The C1 controls, the line and paragraph separators and the bidirectional
// marks, embeddings, overrides and isolates: an override would show "123"
// as "321".
bool isLayoutControl(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The blocks of the right-to-left scripts: before one such letter the
// digit groups of a number show in reverse order ("א12 34" as "34 12א").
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

// Each such character made U+FFFD, and each C0 control or DEL its picture:
// in the one-line field a tab or a line feed would push the rest of the
// number out of sight, or show as a space inside it.
QString shownText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype n = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            n = 2;
        }
        if (rearrangesText(c))
            out += QChar(QChar::ReplacementCharacter);
        else if (c < 0x20 || c == 0x7F)
            out += QChar(c == 0x7F ? 0x2421 : 0x2400 + c); // the control's picture
        else
            out += QStringView(text).mid(i, n);
        i += n;
    }
    return out;
}

} // namespace

GbDecoder::GbDecoder() : cd_(iconv_open("UTF-16LE", "GB18030"))
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no GB18030 converter");
}

GbDecoder::~GbDecoder()
{
    iconv_close(cd_);
}

QString GbDecoder::decode(const char* text) const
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
            // EILSEQ, or EINVAL: too few bytes left for the character they
            // may begin (a lead byte and a digit may begin a four-byte
            // code). Only the first byte is marked; the rest are read again.
            result.append(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return shownText(result);
}

} // namespace dial
