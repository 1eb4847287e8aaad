// SPDX-License-Identifier: MIT
#include "resource_image.h"

#include <QFileInfo>
#include <QImageReader>

namespace tester {

QImage resourceImage(const QString& path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace tester
