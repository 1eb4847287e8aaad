// SPDX-License-Identifier: MIT
// A control character in a number is drawn as its own picture, with a
// face that has a glyph for it: without one, every control would show as
// the same empty box and a line feed could not be told from a tab.
#include "cjk_fonts.h"
#include "widgets/control_pictures_delegate.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <cstdio>
#include <string>
#include <vector>

namespace tester::test {
namespace {

// The C0 controls a number can hold inside it (a zero byte ends it), DEL
// and the line separator.
std::vector<char16_t> controls()
{
    std::vector<char16_t> out;
    for (char16_t c = 0x01; c < 0x20; ++c)
        out.push_back(c);
    out.push_back(0x7F);
    out.push_back(0x2028);
    return out;
}

class ControlPictureGlyph : public ::testing::TestWithParam<char16_t> {};

TEST_P(ControlPictureGlyph, DrawnWithAFaceThatHasIt)
{
    const QString line = QStringLiteral("线0:来电号码:1") + QChar(GetParam()) + QStringLiteral("2");
    const QString drawn = drawnLine(line);
    const qsizetype at = drawn.indexOf(QStringLiteral("1")) + 1;
    const QChar picture = drawn[at];
    ASSERT_NE(unsigned(picture.unicode()), unsigned(GetParam()));
    // The face of LBMsg's rows; a missing glyph makes Qt fall back, face by face.
    QTextLayout layout(drawn, songFont(12));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns(static_cast<int>(at), 1);
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs.front().glyphIndexes().size(), 1);
    EXPECT_TRUE(runs.front().rawFont().supportsCharacter(picture))
        << "no installed face draws U+" << std::hex << unsigned(picture.unicode())
        << " (fonts-freefont-ttf: scripts/setup-debian.sh)";
    EXPECT_NE(runs.front().glyphIndexes().front(), 0u) << "drawn as the missing glyph";
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlPictureGlyph, ::testing::ValuesIn(controls()),
                         [](const ::testing::TestParamInfo<char16_t>& p) {
                             char name[16];
                             std::snprintf(name, sizeof name, "U%04X", unsigned(p.param));
                             return std::string(name);
                         });

} // namespace
} // namespace tester::test
