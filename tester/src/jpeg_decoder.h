// SPDX-License-Identifier: MIT
// JPEG pictures of Test decoded with libjpeg. A damaged stream gives an
// empty image, never a crash or an exit (libjpeg's own error handler exits).
#pragma once

#include <QByteArray>
#include <QImage>

namespace tester {

// The decoded picture (RGB888), or a null image when the stream is empty,
// damaged, truncated or larger than any picture of ours could be.
QImage decodeJpeg(const QByteArray& stream);

} // namespace tester
