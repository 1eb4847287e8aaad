// SPDX-License-Identifier: MIT
// Test's pictures, built into the program: each read by the reader of its
// own format only.
#pragma once

#include <QImage>
#include <QString>

namespace tester {

// The picture of a resource such as ":/tester/about.bmp", read by Qt's
// reader for the format its suffix names, or a null image. Qt's default
// reading first asks every image format plugin whether it knows the
// format, which loads them all (GIF, ICO, JPEG, ...) into the program.
QImage resourceImage(const QString& path);

} // namespace tester
