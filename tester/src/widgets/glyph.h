// SPDX-License-Identifier: MIT
// Glyph bitmaps hold their images side by side, the normal image first and
// the disabled one second; in each image the colour of the bottom-left
// pixel is transparent.
#pragma once

#include <QImage>
#include <QPixmap>

namespace tester {

struct Glyph {
    QPixmap normal;
    QPixmap disabled;
};

// One image of `count` side by side, its transparent colour made clear.
QImage glyphImage(const QImage& bitmap, int index, int count = 2);

Glyph loadGlyph(const QString& resource, int count = 2);

} // namespace tester
