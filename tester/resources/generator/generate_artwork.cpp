// SPDX-License-Identifier: MIT
// Draws the pictures of Test: the program icon, the four glyph bitmaps,
// the dialog picture and the about picture. Run it to rewrite them:
//   generate_artwork <folder>    (the folder of the resources)
// The bitmaps keep to the 16 colours of the standard palette; the glyphs
// have the normal image first, the disabled one second, and a background
// colour that the program makes transparent.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QVector>

#include <cstdio>

namespace {

const QVector<QRgb> kPalette{
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

enum Colour {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Grey,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White
};

QColor c(Colour colour)
{
    return QColor(kPalette[colour]);
}

int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

int nearest(QRgb colour)
{
    int best = 0;
    for (int i = 1; i < kPalette.size(); ++i)
        if (distance(colour, kPalette[i]) < distance(colour, kPalette[best]))
            best = i;
    return best;
}

// Maps a drawing to the 16 colours; with `dither`, mixes the two nearest
// colours in a 4 x 4 ordered pattern (for the skies of the about picture).
QImage toPalette(const QImage& source, bool dither)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    QImage out(source.size(), QImage::Format_Indexed8);
    out.setColorTable(kPalette);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            int index = nearest(p);
            if (dither) {
                int second = index == 0 ? 1 : 0;
                for (int i = 0; i < kPalette.size(); ++i)
                    if (i != index && distance(p, kPalette[i]) < distance(p, kPalette[second]))
                        second = i;
                const double d1 = distance(p, kPalette[index]), d2 = distance(p, kPalette[second]);
                const double t = d1 / (d1 + d2 + 1e-9); // 0: all first, 0.5: half and half
                if (t * 2 > (bayer[y % 4][x % 4] + 0.5) / 16.0 * 1.0 && t > 0.08)
                    index = second;
            }
            out.setPixel(x, y, static_cast<uint>(index));
        }
    return out;
}

// Writes a 4-bit BMP (BITMAPINFOHEADER, 16-entry palette, rows bottom-up).
bool writeBmp4(const QImage& indexed, const QString& path)
{
    const int w = indexed.width(), h = indexed.height();
    const int rowBytes = ((w + 1) / 2 + 3) & ~3;
    const quint32 pixelBytes = static_cast<quint32>(rowBytes * h);
    const quint32 offset = 14 + 40 + 16 * 4;
    QByteArray data;
    auto put16 = [&](quint16 v) { data.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    data.append("BM");
    put32(offset + pixelBytes);
    put32(0);
    put32(offset);
    put32(40);
    put32(quint32(w));
    put32(quint32(h));
    put16(1);
    put16(4);
    put32(0);
    put32(pixelBytes);
    put32(3780);
    put32(3780);
    put32(16);
    put32(16);
    for (QRgb rgb : kPalette) {
        data.append(char(qBlue(rgb)))
            .append(char(qGreen(rgb)))
            .append(char(qRed(rgb)))
            .append('\0');
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const int v = indexed.pixelIndex(x, y) & 0x0f;
            row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? v << 4 : v));
        }
        data.append(row);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QImage canvas(int w, int h, const QColor& background)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

// The disabled image: the shape of the normal one embossed in grey and white.
QImage embossed(const QImage& normal, const QColor& background)
{
    QImage out = canvas(normal.width(), normal.height(), background);
    const QRgb bg = background.rgb();
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                if (normal.pixel(x, y) == bg)
                    continue;
                if (pass == 0 && x + 1 < out.width() && y + 1 < out.height())
                    out.setPixel(x + 1, y + 1, c(White).rgb());
                // Dark parts grey, bright parts light grey, so the inside shows.
                if (pass == 1)
                    out.setPixel(x, y,
                                 qGray(normal.pixel(x, y)) < 60 ? c(Grey).rgb() : c(Silver).rgb());
            }
    // The corner pixel keeps the background, which marks the transparent colour.
    out.setPixel(0, out.height() - 1, bg);
    return out;
}

QImage sideBySide(const QImage& a, const QImage& b)
{
    QImage out(a.width() + b.width(), a.height(), QImage::Format_RGB32);
    QPainter p(&out);
    p.drawImage(0, 0, a);
    p.drawImage(a.width(), 0, b);
    return out;
}

void thickLine(QPainter& p, const QPolygon& points, const QColor& colour, int width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(points);
}

QImage checkMark()
{
    const QColor bg = c(Olive);
    QImage img = canvas(18, 18, bg);
    QPainter p(&img);
    const QPolygon mark{QPoint(3, 9), QPoint(7, 13), QPoint(15, 3)};
    thickLine(p, mark.translated(1, 1), c(Navy), 3); // the shadow
    thickLine(p, mark, c(Lime), 3);
    thickLine(p, mark, c(Green), 1);
    p.end();
    return sideBySide(img, embossed(img, bg));
}

QImage cross()
{
    const QColor bg = c(Olive);
    QImage img = canvas(16, 16, bg);
    QPainter p(&img);
    thickLine(p, QPolygon{QPoint(2, 2), QPoint(13, 13)}, c(Red), 3);
    thickLine(p, QPolygon{QPoint(13, 2), QPoint(2, 13)}, c(Red), 3);
    p.fillRect(7, 3, 2, 7, c(Black)); // the exclamation mark over the centre
    p.fillRect(7, 11, 2, 2, c(Black));
    p.end();
    return sideBySide(img, embossed(img, bg));
}

QImage prohibition()
{
    const QColor bg = c(Olive);
    QImage img = canvas(18, 18, bg);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(c(Red));
    p.drawEllipse(QRect(1, 1, 16, 16));
    p.setBrush(c(Maroon)); // dark red inside
    p.drawEllipse(QRect(4, 4, 10, 10));
    thickLine(p, QPolygon{QPoint(4, 4), QPoint(13, 13)}, c(Red), 3);
    p.end();
    return sideBySide(img, embossed(img, bg));
}

QImage redCheckMark()
{
    const QColor bg = c(Purple);
    QImage img = canvas(16, 16, bg);
    QPainter p(&img);
    const QPolygon mark{QPoint(2, 8), QPoint(6, 12), QPoint(13, 3)};
    thickLine(p, mark, c(Black), 5); // the outline
    thickLine(p, mark, c(Red), 2);
    p.end();
    return sideBySide(img, embossed(img, bg));
}

// A black desk telephone, handset on top, grey-and-white keypad, coiled
// cord at the left; drawn on a 32-unit grid and scaled to `size`.
QImage telephone(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const double s = size / 32.0;
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);

    // Base: a black body widening to the desk.
    p.setBrush(c(Black));
    p.drawPolygon(QPolygon{QPoint(11, 13), QPoint(27, 13), QPoint(31, 29), QPoint(7, 29)});
    // Handset: a bar with the ear and mouth pieces at its ends.
    p.drawRect(8, 6, 22, 4);
    p.drawRect(6, 4, 6, 8);
    p.drawRect(26, 4, 6, 8);
    p.setBrush(c(Grey));
    p.drawRect(12, 7, 14, 1); // a glint along the handset
    // Keypad: a grey plate with white keys, three by three.
    p.setBrush(c(Silver));
    p.drawRect(13, 16, 12, 11);
    p.setBrush(c(White));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(14 + col * 4, 17 + row * 3, 2, 2);
    // Coiled cord from the handset down the left side.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c(Black), 1));
    for (int y = 12; y < 28; y += 2) {
        p.drawLine(QPoint(2, y), QPoint(5, y + 1));
        p.drawLine(QPoint(5, y + 1), QPoint(2, y + 2));
    }
    p.drawLine(QPoint(6, 11), QPoint(3, 12));
    p.drawLine(QPoint(3, 28), QPoint(7, 28));
    p.end();

    // 16 colours and a mask: every pixel opaque in a palette colour, or clear.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb px = img.pixel(x, y);
            if (qAlpha(px) < 128)
                img.setPixel(x, y, qRgba(0, 0, 0, 0));
            else
                img.setPixel(x, y, kPalette[nearest(px | 0xff000000)]);
        }
    return img;
}

// A desktop computer with its keyboard on a pale background, shaded like
// a photograph.
QImage dialogPicture()
{
    QImage img(100, 75, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wall(0, 0, 0, 75);
    wall.setColorAt(0, QColor(246, 244, 238));
    wall.setColorAt(1, QColor(222, 220, 212));
    p.fillRect(img.rect(), wall);
    // Soft shadow on the desk.
    QRadialGradient shadow(QPointF(50, 66), 46);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(img.rect(), shadow);
    // Tower case at the right.
    QLinearGradient caseShade(70, 0, 92, 0);
    caseShade.setColorAt(0, QColor(214, 208, 190));
    caseShade.setColorAt(1, QColor(168, 162, 146));
    p.setPen(QColor(120, 116, 104));
    p.setBrush(caseShade);
    p.drawRoundedRect(QRectF(71, 14, 20, 44), 1.5, 1.5);
    p.setBrush(QColor(90, 88, 82));
    p.drawRect(QRectF(74, 19, 14, 3)); // drive bays
    p.drawRect(QRectF(74, 25, 14, 3));
    p.setBrush(QColor(40, 200, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(76, 52), 1, 1); // power lamp
    // Monitor: beige frame, dark-blue screen with a reflection.
    QLinearGradient frame(0, 8, 0, 50);
    frame.setColorAt(0, QColor(232, 226, 208));
    frame.setColorAt(1, QColor(190, 184, 166));
    p.setPen(QColor(120, 116, 104));
    p.setBrush(frame);
    p.drawRoundedRect(QRectF(14, 6, 50, 40), 3, 3);
    QLinearGradient screen(18, 10, 60, 42);
    screen.setColorAt(0, QColor(60, 90, 170));
    screen.setColorAt(1, QColor(16, 30, 80));
    p.setBrush(screen);
    p.setPen(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(19, 10, 40, 30), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawPolygon(QPolygonF{QPointF(21, 12), QPointF(40, 12), QPointF(21, 26)});
    // Stand.
    p.setBrush(QColor(196, 190, 172));
    p.drawRect(QRectF(33, 46, 12, 4));
    p.drawRoundedRect(QRectF(26, 49, 26, 4), 1.5, 1.5);
    // Keyboard in front, seen from above at an angle, with rows of keys.
    p.setPen(QColor(120, 116, 104));
    p.setBrush(QColor(212, 206, 190));
    const QPolygonF board{QPointF(12, 58), QPointF(74, 58), QPointF(80, 71), QPointF(6, 71)};
    p.drawPolygon(board);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(242, 238, 226));
    for (int row = 0; row < 4; ++row) {
        const double y = 59.5 + row * 3;
        const double left = 12 - row * 1.4 + 1, right = 74 + row * 1.4 - 1;
        for (double x = left; x + 2.6 < right; x += 3.4)
            p.drawRect(QRectF(x, y, 2.6, 2));
    }
    p.end();
    // A little grain, as in a photograph.
    QRandomGenerator random(7);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor px(img.pixel(x, y));
            const int n = static_cast<int>(random.bounded(7)) - 3;
            img.setPixel(x, y,
                         qRgb(qBound(0, px.red() + n, 255), qBound(0, px.green() + n, 255),
                              qBound(0, px.blue() + n, 255)));
        }
    return img;
}

// Dark-blue city towers with lit windows against a red-orange sky, a crane
// at the upper right.
QImage aboutPicture()
{
    // The sky: dark red at the top through red to orange at the horizon,
    // orange being red and yellow mixed in a 4 x 4 ordered pattern.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    QImage sky16(64, 56, QImage::Format_RGB32);
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 64; ++x) {
            const double f = y / 55.0;
            const double threshold = (bayer[y % 4][x % 4] + 0.5) / 16.0;
            QRgb colour;
            if (f < 0.25)
                colour = (f / 0.25 > threshold ? c(Red) : c(Maroon)).rgb();
            else
                colour = ((f - 0.25) / 0.75 * 0.7 > threshold ? c(Yellow) : c(Red)).rgb();
            sky16.setPixel(x, y, colour);
        }

    QPainter q(&sky16);
    // Crane: a mast, a long jib to the left, a counter-jib, a hanging hook.
    q.setPen(c(Black));
    q.drawLine(56, 4, 56, 30);
    q.drawLine(57, 4, 57, 30);
    q.drawLine(40, 6, 62, 6);
    q.drawLine(44, 6, 56, 2);
    q.drawLine(56, 2, 62, 6);
    q.fillRect(59, 7, 3, 2, c(Black));
    q.drawLine(45, 7, 45, 15);
    q.fillRect(44, 15, 3, 2, c(Black));
    // Towers.
    struct Tower {
        int x, w, top;
    };
    const Tower towers[]{{0, 9, 30},  {8, 10, 16}, {19, 8, 26}, {26, 12, 10},
                         {39, 9, 22}, {47, 7, 32}, {53, 11, 28}};
    for (const Tower& t : towers) {
        q.fillRect(t.x, t.top, t.w, 56 - t.top, c(Navy));
        for (int y = t.top + 2; y < 54; y += 3)
            for (int x = t.x + 1; x < t.x + t.w - 1; x += 2)
                if (((x * 7 + y * 13 + t.top) % 5) < 2)
                    q.fillRect(x, y, 1, 1, c(Yellow));
    }
    q.fillRect(0, 54, 64, 2, c(Black));
    q.end();
    return sky16;
}

bool save(const QImage& image, const QString& path, bool dither = false)
{
    const bool ok = path.endsWith(QLatin1String(".bmp")) ? writeBmp4(toPalette(image, dither), path)
                                                         : image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = true;
    ok &= save(telephone(32), dir.filePath(QStringLiteral("mainicon-32.png")));
    ok &= save(telephone(16), dir.filePath(QStringLiteral("mainicon-16.png")));
    ok &= save(checkMark(), dir.filePath(QStringLiteral("check.bmp")));
    ok &= save(cross(), dir.filePath(QStringLiteral("cross.bmp")));
    ok &= save(prohibition(), dir.filePath(QStringLiteral("prohibition.bmp")));
    ok &= save(redCheckMark(), dir.filePath(QStringLiteral("check-red.bmp")));
    ok &= save(aboutPicture(), dir.filePath(QStringLiteral("about.bmp")));
    const QString jpeg = dir.filePath(QStringLiteral("dialog.jpg"));
    const bool jpegOk = dialogPicture().save(jpeg, "JPG", 88);
    std::printf("%s %s\n", jpegOk ? "wrote" : "FAILED", qPrintable(jpeg));
    return ok && jpegOk ? 0 : 1;
}
