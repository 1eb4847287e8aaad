// SPDX-License-Identifier: MIT
// Draws the icon of lineview: a white window seen in perspective, its cyan
// title bar at the top, receding to the right, in the 16 colours of classic
// icons. Run it to rewrite the pictures:
//   generate_artwork <folder>    (the folder of the resources)
// It writes lineview-32.png and lineview-16.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>

namespace {

// The 16 colours of classic icons; index 16 is the transparent background.
const QList<QRgb> kPalette{qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),
                           qRgb(128, 128, 0),   qRgb(0, 0, 128),     qRgb(128, 0, 128),
                           qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(128, 128, 128),
                           qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
                           qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),
                           qRgb(255, 255, 255), qRgba(0, 0, 0, 0)};
enum Colour { Black = 0, Navy = 4, Teal = 6, Grey = 8, Cyan = 14, White = 15, Transparent = 16 };

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The window's outline: left edge near, right edge far (shorter).
class Outline {
public:
    explicit Outline(int size) : s_(size / 32.0) {}

    double scale() const { return s_; }
    double left() const { return 2.0 * s_; }
    double right() const { return 28.0 * s_; }

    struct Column {
        double top, bottom, titleBottom;
    };
    Column at(double px) const
    {
        const double t = (px - left()) / (right() - left());
        const double top = lerp(3.0 * s_, 8.0 * s_, t);
        return {top, lerp(27.0 * s_, 22.0 * s_, t), top + lerp(6.0 * s_, 4.0 * s_, t)};
    }

    bool inside(double px, double py) const
    {
        if (px < left() || px > right())
            return false;
        const Column c = at(px);
        return c.top <= py && py <= c.bottom;
    }

private:
    double s_;
};

QImage window(int size)
{
    const Outline o(size);
    const double s = o.scale();
    const double shadow = std::max(1.0, 2.0 * s);
    QImage img(size, size, QImage::Format_Indexed8);
    img.setColorTable(kPalette);
    img.fill(Transparent);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (o.inside(px, py)) {
                const bool nearEdge = !o.inside(px - 0.75, py) || !o.inside(px + 0.75, py) ||
                                      !o.inside(px, py - 0.75) || !o.inside(px, py + 0.75);
                const double titleBottom = o.at(px).titleBottom;
                // The outline and the line under the title bar are black.
                const bool underTitle = py >= titleBottom - 0.5 && py < titleBottom + 0.5;
                if (nearEdge || underTitle)
                    img.setPixel(x, y, Black);
                else if (py < titleBottom - 0.5)
                    img.setPixel(x, y, Cyan);
                else
                    img.setPixel(x, y, White);
            } else if (o.inside(px - shadow, py - shadow)) {
                img.setPixel(x, y, Grey);
            }
        }

    // The system-menu box at the left of the title bar.
    if (size >= 32)
        for (int y = int(5 * s) + 1; y < int(5 * s) + 3; ++y)
            for (int x = int(4 * s); x < int(4 * s) + 3; ++x)
                img.setPixel(x, y, Navy);
    // Rows of text in the client area, placed along the perspective.
    const QList<double> rows = size >= 32 ? QList<double>{0.25, 0.55} : QList<double>{0.4};
    const int letters = int(20 * s);
    for (double v : rows)
        for (int k = 0; k < letters; ++k) {
            const double px = lerp(o.left(), o.right(), 0.12 + 0.7 * k / (20 * s));
            const Outline::Column c = o.at(px);
            const int x = int(px), y = int(lerp(c.titleBottom + 1, c.bottom - 1, v));
            if (img.pixelIndex(x, y) == White)
                img.setPixel(x, y, v < 0.3 ? Navy : Teal);
        }
    return img.convertToFormat(QImage::Format_ARGB32);
}

bool save(const QImage& image, const QString& path)
{
    const bool ok = image.save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = save(window(32), dir.filePath(QStringLiteral("lineview-32.png")));
    ok &= save(window(16), dir.filePath(QStringLiteral("lineview-16.png")));
    return ok ? 0 : 1;
}
