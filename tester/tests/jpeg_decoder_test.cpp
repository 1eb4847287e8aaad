// SPDX-License-Identifier: MIT
// The JPEG decoder: our picture decodes; damaged streams of every kind give
// an empty image and neither crash nor end the process.
#include "jpeg_decoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

namespace tester::test {
namespace {

// Gives an empty array when the resource cannot be opened, so the plain tests assert that there is
// data before they rely on it.
QByteArray dialogJpeg()
{
    QFile file(QStringLiteral(":/tester/dialog.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Offset of the first marker `code` (0xFF code) in the stream, -1 if none.
qsizetype markerAt(const QByteArray& data, unsigned char code)
{
    // The bound i + 1 keeps the second byte of the pair inside the data, and an empty array skips
    // the loop. The casts matter where char is signed: 0xFF would then read as -1 and not match.
    for (qsizetype i = 0; i + 1 < data.size(); ++i)
        if (static_cast<unsigned char>(data[i]) == 0xFF &&
            static_cast<unsigned char>(data[i + 1]) == code)
            return i;
    return -1;
}

TEST(JpegDecoder, DecodesTheDialogPicture)
{
    const QByteArray data = dialogJpeg();
    ASSERT_FALSE(data.isEmpty());
    const QImage image = decodeJpeg(data);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(100, 75));
    // A pale background in the corner.
    EXPECT_GT(qGray(image.pixel(1, 1)), 200);
}

// Pairs a test name with a function that turns the intact stream into a damaged one. The lambdas
// below capture nothing, so they convert to the plain function pointer. PrintTo makes googletest
// show the name in place of raw bytes.
struct Damage {
    friend void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QByteArray (*make)(const QByteArray&);
};

class DamagedJpegTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedJpegTest, GivesAnEmptyImage)
{
    const QByteArray damaged = GetParam().make(dialogJpeg());
    EXPECT_TRUE(decodeJpeg(damaged).isNull());
}

// Rewrites the picture size in the baseline frame header. Counted from the marker, two bytes of
// marker, two of length and one of precision come first, so height starts at 5 and width at 7,
// high byte first: 65000 is stored as 0xFD 0xE8.
QByteArray setSize(QByteArray data, int width, int height)
{
    const qsizetype sof = markerAt(data, 0xC0);
    if (sof < 0)
        return {};
    data[sof + 5] = char(height >> 8);
    data[sof + 6] = char(height & 0xff);
    data[sof + 7] = char(width >> 8);
    data[sof + 8] = char(width & 0xff);
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    JpegDecoder, DamagedJpegTest,
    ::testing::Values(
        Damage{"Empty", [](const QByteArray&) { return QByteArray(); }},
        Damage{"NotAJpeg", [](const QByteArray&) { return QByteArray("BM this is no picture"); }},
        Damage{"StartMarkerOnly", [](const QByteArray&) { return QByteArray("\xFF\xD8", 2); }},
        Damage{"HeaderOnly", [](const QByteArray& d) { return d.left(markerAt(d, 0xDA) + 4); }},
        Damage{"CutInTheMiddle", [](const QByteArray& d) { return d.left(d.size() / 2); }},
        Damage{"EndMarkerMissing", [](const QByteArray& d) { return d.left(d.size() - 2); }},
        Damage{"ScanOverwritten",
               [](const QByteArray& d) {
                   QByteArray out = d;
                   // A scan header has at most 16 bytes with its marker, so 20 bytes on lies in
                   // the coded data. The loop below stops two bytes before the end to keep the end
                   // marker.
                   const qsizetype scan = markerAt(d, 0xDA) + 20;
                   for (qsizetype i = scan; i < scan + 40 && i < out.size() - 2; ++i)
                       out[i] = char(i % 2 ? 0xFF : 0xD0); // stray restart markers
                   return out;
               }},
        Damage{"HuffmanTableZeroed",
               [](const QByteArray& d) {
                   QByteArray out = d;
                   const qsizetype dht = markerAt(d, 0xC4);
                   // Starting at 4 leaves the marker and its length field intact, so the segment
                   // still looks well formed and the fault lies in the table itself.
                   for (qsizetype i = dht + 4; i < dht + 40; ++i)
                       out[i] = 0;
                   return out;
               }},
        Damage{"ZeroWidth", [](const QByteArray& d) { return setSize(d, 0, 75); }},
        Damage{"HugeSize", [](const QByteArray& d) { return setSize(d, 65000, 65000); }}),
    [](const auto& param) { return std::string(param.param.name); });

// Every cut gives an empty image; random byte changes give an empty or a
// well-formed one; and the process goes on.
TEST(JpegDecoder, SurvivesEveryCutAndRandomDamage)
{
    const QByteArray data = dialogJpeg();
    ASSERT_FALSE(data.isEmpty());
    // Cuts at 0, 7, 14 and so on, from the empty stream up to just below the full size, so the
    // intact picture never takes part.
    for (qsizetype cut = 0; cut < data.size(); cut += 7) {
        const QImage image = decodeJpeg(data.left(cut));
        EXPECT_TRUE(image.isNull()) << "cut at " << cut;
    }
    // The fixed seed repeats the same damage in every run, so a round number in a failure message
    // can be replayed.
    QRandomGenerator random(1234);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = data;
        // Gives 1 to 8 changes. A byte may be hit twice or get its old value back, so a round can
        // leave a picture that still decodes.
        const int changes = 1 + static_cast<int>(random.bounded(8));
        for (int i = 0; i < changes; ++i)
            damaged[random.bounded(static_cast<int>(damaged.size()))] = char(random.bounded(256));
        const QImage image = decodeJpeg(damaged);
        EXPECT_TRUE(image.isNull() || (image.width() <= 4096 && image.height() <= 4096))
            << "round " << round;
    }
}

} // namespace
} // namespace tester::test
