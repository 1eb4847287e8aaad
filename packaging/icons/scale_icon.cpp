// SPDX-License-Identifier: MIT
// Scales a program icon up by a whole factor, each pixel becoming a square
// block, so that the small pixel artwork stays crisp in the larger sizes of
// the hicolor theme (menus and launchers of high-resolution desktops).
//
// Usage: cidbox_scale_icon IN.png FACTOR OUT.png
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.png FACTOR OUT.png\n", argv[0]);
        return 2;
    }
    bool ok = false;
    const int factor = QByteArray(argv[2]).toInt(&ok);
    if (!ok || factor < 1 || factor > 16) {
        std::fprintf(stderr, "cidbox_scale_icon: FACTOR must be 1 to 16, not %s\n", argv[2]);
        return 2;
    }
    const QImage in(QString::fromLocal8Bit(argv[1]));
    if (in.isNull()) {
        std::fprintf(stderr, "cidbox_scale_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QImage out =
        in.convertToFormat(QImage::Format_ARGB32)
            .scaled(in.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!out.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cidbox_scale_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
