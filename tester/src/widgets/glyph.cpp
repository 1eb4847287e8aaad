// SPDX-License-Identifier: MIT
#include "glyph.h"

#include "resource_image.h"

namespace tester {

// Cuts one image out of a strip of equally wide ones and clears its key colour; a glyph is the
// strip's first two.
QImage glyphImage(const QImage& bitmap, int index, int count)
{
    if (bitmap.isNull() || count <= 0 || index < 0 || index >= count)
        return {};
    const int w = bitmap.width() / count;
    QImage image =
        bitmap.copy(index * w, 0, w, bitmap.height()).convertToFormat(QImage::Format_ARGB32);
    // Read after the conversion, so that it compares directly with the ARGB32 pixels below.
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

Glyph loadGlyph(const QString& resource, int count)
{
    const QImage bitmap = resourceImage(resource);
    // With a count of 1, index 1 is out of range and this pixmap is null.
    return {QPixmap::fromImage(glyphImage(bitmap, 0, count)),
            QPixmap::fromImage(glyphImage(bitmap, 1, count))};
}

} // namespace tester
