// SPDX-License-Identifier: MIT
// Draws the icon IDI_DIAL of dial: a large red desk telephone behind a small
// yellow push-button telephone that stands on a grey box with small coloured
// lamps, on a transparent background. Run it to rewrite the pictures:
//   generate_artwork <folder>    (the folder of the resources)
// It writes idi_dial-32.png and idi_dial-16.png (the same at half size, for
// desktop menus).
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr int kSize = 32;

// Index 0 is the transparent background.
const QList<QRgb> kPalette{
    qRgba(0, 0, 0, 0),   // 0 transparent
    qRgb(32, 16, 16),    // 1 outline
    qRgb(150, 0, 0),     // 2 dark red
    qRgb(220, 20, 20),   // 3 red
    qRgb(255, 110, 100), // 4 light red
    qRgb(255, 220, 0),   // 5 yellow
    qRgb(190, 150, 0),   // 6 dark yellow
    qRgb(128, 128, 128), // 7 grey
    qRgb(80, 80, 80),    // 8 dark grey
    qRgb(200, 200, 200), // 9 light grey
    qRgb(255, 255, 255), // 10 white
    qRgb(0, 200, 0),     // 11 green lamp
    qRgb(30, 80, 255),   // 12 blue lamp
    qRgb(255, 40, 40),   // 13 red lamp
    qRgb(255, 160, 0),   // 14 orange lamp
};

// Pixel drawing on the palette image, edges one colour, insides another.
class Canvas {
public:
    Canvas() : image_(kSize, kSize, QImage::Format_Indexed8)
    {
        image_.setColorTable(kPalette);
        image_.fill(0);
    }

    void put(int x, int y, int colour)
    {
        if (x >= 0 && x < kSize && y >= 0 && y < kSize)
            image_.setPixel(x, y, colour);
    }

    void rect(int x0, int y0, int x1, int y1, int fill, int edge = -1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const bool border = x == x0 || x == x1 || y == y0 || y == y1;
                put(x, y, edge >= 0 && border ? edge : fill);
            }
    }

    // Rows y0..y1; the left and right edges run from top to bottom.
    void trapezoid(int y0, int y1, std::pair<int, int> top, std::pair<int, int> bottom, int fill,
                   int edge)
    {
        for (int y = y0; y <= y1; ++y) {
            const double t = double(y - y0) / std::max(1, y1 - y0);
            // Halves round to even, as the first drawing of this icon did.
            const int left = int(std::nearbyint(top.first + (bottom.first - top.first) * t));
            const int right = int(std::nearbyint(top.second + (bottom.second - top.second) * t));
            for (int x = left; x <= right; ++x) {
                const bool border = x == left || x == right || y == y0 || y == y1;
                put(x, y, border ? edge : fill);
            }
        }
    }

    void disc(int cx, int cy, int r, int fill, int edge = -1)
    {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d <= r * r + r) {
                    const bool inner = d <= (r - 1) * (r - 1) + (r - 1);
                    put(x, y, inner || edge < 0 ? fill : edge);
                }
            }
    }

    const QImage& image() const { return image_; }

private:
    QImage image_;
};

QImage telephones()
{
    Canvas c;
    // The large red desk telephone, behind.
    c.trapezoid(9, 23, {6, 20}, {1, 25}, 3, 1); // body
    for (int x = 3; x < 24; ++x)
        c.put(x, 22, 2);        // shading along the foot
    c.rect(2, 3, 24, 6, 3, 1);  // handset grip
    c.rect(1, 5, 7, 9, 3, 1);   // ear piece
    c.rect(19, 5, 25, 9, 3, 1); // mouth piece
    for (int x = 4; x < 23; ++x)
        c.put(x, 4, 4);       // highlight on the grip
    c.disc(11, 15, 5, 10, 1); // dial face
    c.disc(11, 15, 2, 9, 8);  // dial centre
    for (auto [x, y] : {std::pair{11, 11}, {14, 12}, {15, 15}, {8, 12}, {7, 15}, {8, 18}})
        c.put(x, y, 2); // finger holes

    // The grey box the small telephone stands on.
    c.rect(13, 23, 31, 31, 7, 1);
    for (int x = 14; x < 31; ++x)
        c.put(x, 24, 9); // lit top edge
    for (auto [x, colour] : {std::pair{15, 13}, {19, 11}, {23, 5}, {27, 12}})
        c.rect(x, 27, x + 1, 28, colour); // the lamps
    for (int x = 14; x < 31; ++x)
        c.put(x, 30, 8);

    // The small yellow push-button telephone.
    c.trapezoid(15, 22, {17, 28}, {15, 30}, 5, 1); // body
    c.rect(15, 12, 30, 14, 5, 1);                  // handset
    c.rect(14, 13, 18, 16, 5, 1);
    c.rect(27, 13, 31, 16, 5, 1);
    for (int x = 17; x < 29; ++x)
        c.put(x, 21, 6);
    for (int row = 0; row < 3; ++row) // the keypad
        for (int col = 0; col < 3; ++col)
            c.put(19 + 3 * col, 16 + 2 * row, 8);
    return c.image().convertToFormat(QImage::Format_ARGB32);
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
    const QImage icon = telephones();
    bool ok = save(icon, dir.filePath(QStringLiteral("idi_dial-32.png")));
    // Averaged over premultiplied colours, so that the transparent
    // background does not darken the edges.
    const QImage half = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ok &= save(half.convertToFormat(QImage::Format_ARGB32),
               dir.filePath(QStringLiteral("idi_dial-16.png")));
    return ok ? 0 : 1;
}
