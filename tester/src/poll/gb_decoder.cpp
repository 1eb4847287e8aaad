// SPDX-License-Identifier: MIT
#include "gb_decoder.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace tester {

namespace {

// GB18030 reads every GB2312 byte sequence exactly as GB2312 does, and also
// the GBK characters that boxes sending "GB2312" as code page 936 produce.
constexpr const char* kSourceCodeset = "GB18030";
constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Without iconv's converter: ASCII passes, every other byte is replaced.
QString decodeAsciiOnly(const char* bytes, std::size_t size)
{
    QString text;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += byte < 0x80 ? QChar(byte) : QChar(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace

GbDecoder::GbDecoder() = default;

GbDecoder::~GbDecoder()
{
    if (cd_ != kNoDescriptor)
        iconv_close(cd_);
}

QString GbDecoder::decode(const char* bytes, std::size_t size)
{
    // GB18030's one-byte codes are ASCII's: a number of digits needs no
    // converter, and iconv's GB18030 module (its code and tables) is loaded
    // only for the first number that has a character beyond them.
    if (std::all_of(bytes, bytes + size,
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return QString::fromLatin1(bytes, static_cast<qsizetype>(size));
    if (!opened_) {
        cd_ = iconv_open("UTF-8", kSourceCodeset);
        opened_ = true;
    }
    if (cd_ == kNoDescriptor)
        return decodeAsciiOnly(bytes, size);

    iconv(cd_, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    // One input byte never yields more than 4 bytes of UTF-8 (a replacement: 3).
    std::string out(4 * size + 4, '\0');
    char* in = const_cast<char*>(bytes); // iconv's signature; input is not written
    std::size_t inLeft = size;
    char* outPtr = out.data();
    std::size_t outLeft = out.size();

    while (inLeft > 0) {
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) { // not expected with the size above; grow anyway
            const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        if (outLeft < sizeof kReplacement - 1) {
            const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() + 8);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        for (std::size_t k = 0; k + 1 < sizeof kReplacement; ++k)
            *outPtr++ = kReplacement[k];
        outLeft -= sizeof kReplacement - 1;
        // EILSEQ: a byte that cannot start a character here. EINVAL: what is
        // left may begin a character but is too short for one, as a lead
        // byte and a digit are for a four-byte code. Either way only that
        // byte is marked: the bytes behind it, digits above all, are read
        // again on their own.
        ++in;
        --inLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(outPtr - out.data()));
}

} // namespace tester
