// SPDX-License-Identifier: MIT
#include "jpeg_decoder.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <cstring>

#include <jpeglib.h>

namespace tester {

namespace {

// Larger than this is no picture of ours; refuse it before allocating.
constexpr JDIMENSION kMaxSide = 4096;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Fatal errors jump back to decodeInto instead of calling exit().
[[noreturn]] void onFatalError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

// Warnings (corrupt data, premature end) mean a damaged picture: libjpeg
// would go on and paint grey, we count them and drop the picture. Trace
// messages (level > 0) are ignored. Nothing is printed.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

void silent(j_common_ptr) {}

// All state that outlives a longjmp lives in the caller's frame or in
// libjpeg's own structures, so nothing here is left half-built by the jump.
bool decodeInto(QImage& image, const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onFatalError;
    errors.pub.emit_message = onMessage;
    errors.pub.output_message = silent;

    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 ||
        info.image_height == 0 || info.image_width > kMaxSide || info.image_height > kMaxSide) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
    if (image.isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break; // suspended: the stream ended early
    }
    const bool complete = info.output_scanline == info.output_height;
    if (complete)
        jpeg_finish_decompress(&info);
    const bool clean = complete && errors.pub.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return clean;
}

} // namespace

QImage decodeJpeg(const QByteArray& stream)
{
    if (stream.isEmpty())
        return {};
    QImage image;
    if (!decodeInto(image, reinterpret_cast<const unsigned char*>(stream.constData()),
                    static_cast<unsigned long>(stream.size())))
        return {};
    return image;
}

} // namespace tester
