// SPDX-License-Identifier: MIT
// The clock's status panel: the glyphs it keeps are those of the whole
// text laid out at once, it draws what a sunken label with an indent of two
// draws, and what its partial repaints leave on the screen is the text it
// holds.
#include "cjk_fonts.h"
#include "system_colours.h"
#include "widgets/glyph_line.h"
#include "widgets/status_panel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <tuple>
#include <vector>

namespace tester::test {
namespace {

const QString kPrefix = QStringLiteral("     时间：");

// Every glyph of the runs, in order of x: font, index and position.
std::vector<std::tuple<QRawFont, quint32, QPointF>> flatten(const QList<QGlyphRun>& runs,
                                                            QPointF shift = {})
{
    std::vector<std::tuple<QRawFont, quint32, QPointF>> out;
    for (const QGlyphRun& run : runs)
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
            out.emplace_back(run.rawFont(), run.glyphIndexes()[i], run.positions()[i] + shift);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::get<2>(a).x() < std::get<2>(b).x();
    });
    return out;
}

std::vector<std::tuple<QRawFont, quint32, QPointF>> wholeLayout(const QString& text,
                                                                const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return flatten(layout.glyphRuns(), QPointF(0, -line.ascent()));
}

struct LineCase {
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char16_t* text;
    bool latinFont; // a Latin face that kerns, instead of the Song face
    bool whole;     // laid out as a whole text
};

class GlyphLineTest : public ::testing::TestWithParam<LineCase> {};

// Whether assembled from kept characters or laid out whole, the glyphs are
// those of the whole text: the same fonts, glyphs and places. Texts set
// before it (the clock's digits) leave nothing behind.
TEST_P(GlyphLineTest, GlyphsAreThoseOfTheWholeText)
{
    const LineCase& c = GetParam();
    QFont font = songFont(15);
    if (c.latinFont) {
        font = QFont(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(15);
    }
    GlyphLine line(font);
    for (const char* before : {"23:58:58", "10:08:48 AM", "VA To"})
        line.setText(kPrefix + QString::fromLatin1(before));
    const QString text = QString::fromUtf16(c.text);
    line.setText(text);
    EXPECT_EQ(line.text(), text);
    EXPECT_EQ(line.laidOutWhole(), c.whole);
    const auto expected = wholeLayout(text, font);
    const auto got = flatten(line.glyphRuns());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::get<1>(got[i]), std::get<1>(expected[i])) << i;
        EXPECT_EQ(std::get<2>(got[i]), std::get<2>(expected[i])) << i;
        EXPECT_TRUE(std::get<0>(got[i]) == std::get<0>(expected[i])) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clock, GlyphLineTest,
    ::testing::Values(LineCase{"Chinese", u"     时间：23:58:58", false, false},
                      LineCase{"AmericanPm", u"     时间：12:59:59 PM", false, false},
                      LineCase{"NarrowNoBreakSpace", u"     时间：12:59:59\u202fPM", false, false},
                      LineCase{"Korean", u"     时间：오후 2:03:27", false, false},
                      LineCase{"Empty", u"", false, false},
                      LineCase{"CombiningMark", u"     时间：1\u0301:00", false, true},
                      LineCase{"Arabic", u"     时间：\u0662:\u0660\u0663 \u0645", false, true},
                      LineCase{"LineFeed", u"     时间：12\n34", false, true},
                      LineCase{"KernedPair", u"AVATAR To", true, true},
                      LineCase{"UnkernedLatin", u"HIH 10:08", true, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The panel and the label it stands for, side by side in one window of the
// form's colours and font.
class StatusPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.setFont(songFont(15));
        QPalette p = window_.palette();
        p.setColor(QPalette::Window, colours::buttonFace);
        p.setColor(QPalette::WindowText, colours::windowText);
        window_.setPalette(p);
        window_.resize(160, 60);
        label_ = new QLabel(&window_);
        label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label_->setIndent(2);
        label_->setGeometry(0, 0, 158, 25);
        panel_ = new StatusPanel(&window_);
        panel_->setGeometry(0, 30, 158, 25);
    }

    // What the screen shows of the panel: the window's backing store.
    QImage onScreen()
    {
        QApplication::processEvents();
        const QRect g = panel_->geometry();
        return window_.screen()
            ->grabWindow(window_.winId(), g.x(), g.y(), g.width(), g.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    static QImage rendered(QWidget* w)
    {
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget window_;
    QLabel* label_ = nullptr;
    StatusPanel* panel_ = nullptr;
};

// The clock's texts, one laid out whole, none, and one cut at the bevel.
const char16_t* const kTexts[] = {u"     时间：23:58:58",
                                  u"     时间：12:59:59 PM",
                                  u"     时间：10:08:48 AM",
                                  u"     时间：오후 2:03:27",
                                  u"     时间：\u0662:\u0660\u0663",
                                  u"",
                                  u"     时间：99999999999999999999999"};

// Pixel for pixel what the label draws: bevel, background, glyphs, their
// vertical place and the cut at the right bevel.
TEST_F(StatusPanelTest, DrawsWhatTheLabelDraws)
{
    for (const char16_t* t : kTexts) {
        const QString text = QString::fromUtf16(t);
        label_->setText(text);
        panel_->setText(text);
        EXPECT_TRUE(rendered(panel_) == rendered(label_)) << text.toStdString();
    }
}

// Shown, the panel repaints only the columns that change. Whatever the
// sequence (a digit, the hours growing or losing a digit, the AM going and
// coming back, a text laid out whole, an empty one), the screen then shows
// exactly the panel's current text.
TEST_F(StatusPanelTest, PartialRepaintsLeaveTheCurrentText)
{
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    const char16_t* const sequence[] = {
        u"     时间：9:59:58 AM",  u"     时间：9:59:59 AM", u"     时间：10:00:00 AM",
        u"     时间：10:00:01 AM", u"     时间：10:00:01",   u"     时间：10:00:01 AM",
        u"     时间：12:59:59 PM", u"     时间：1:00:00 PM", u"     时间：\u0662:\u0660\u0663",
        u"     时间：23:59:59",    u"     时间：00:00:00",   u"",
        u"     时间：00:00:01",    u"     时间：00:00:01"};
    for (const char16_t* t : sequence) {
        const QString text = QString::fromUtf16(t);
        panel_->setText(text);
        label_->setText(text);
        EXPECT_TRUE(onScreen() == rendered(label_)) << text.toStdString();
    }
}

TEST_F(StatusPanelTest, ReadAsALabel)
{
    panel_->setText(kPrefix + QStringLiteral("12:59:59 PM"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(panel_);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), kPrefix + QStringLiteral("12:59:59 PM"));
    EXPECT_TRUE(a->state().readOnly);
}

} // namespace
} // namespace tester::test
