// SPDX-License-Identifier: MIT
// The Song face built into Test: which of its styles stand in for the
// installed face, that it holds every character of the texts of Test's
// windows and of its clock in every locale, and that a text drawn through
// it has the pixels of the installed face, including characters it lacks.
#include "clock_text.h"
#include "forms_fixture.h"
#include "widgets/skin_radio_group.h"
#include "widgets/status_panel.h"

#include <QAccessible>
#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTime>

#include <set>
#include <string>

namespace tester::test {
namespace {

const QString kSourceFamily = QStringLiteral("Noto Serif CJK SC");

struct ChoiceCase {
    friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool resolved;
    SongStyles built;
    SongStyles installed;
    SongSubsetUse use;
};

class SongSubsetChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Only a style of the version the subset was cut from is stood in for, and
// only when that face is the one Test resolves to; bold texts follow what
// Qt would draw them in.
TEST_P(SongSubsetChoiceTest, StandsInOnlyForItsOwnSource)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(chooseSongSubset(c.resolved, c.built, c.installed), c.use);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, SongSubsetChoiceTest,
    ::testing::Values(ChoiceCase{"BothStyles", true, {7, 9}, {7, 9}, {true, true, true}},
                      ChoiceCase{"AnotherFaceAhead", false, {7, 9}, {7, 9}, {}},
                      ChoiceCase{"OtherRegularVersion", true, {7, 9}, {8, 9}, {}},
                      ChoiceCase{"TwoRegularVersions", true, {7, 9}, {-1, 9}, {}},
                      ChoiceCase{"SourceNotInstalled", true, {7, 9}, {0, 0}, {}},
                      ChoiceCase{"NothingBuilt", true, {0, 0}, {7, 9}, {}},
                      // Qt emboldens the regular face: the subset's as the installed one's.
                      ChoiceCase{"NoBoldInstalled", true, {7, 9}, {7, 0}, {true, false, true}},
                      ChoiceCase{"NoBoldBuilt", true, {7, 0}, {7, 9}, {true, false, false}},
                      ChoiceCase{"OtherBoldVersion", true, {7, 9}, {7, 8}, {true, false, false}}),
    [](const auto& param) { return std::string(param.param.name); });

void addText(QSet<QString>& texts, const QString& text)
{
    if (!text.isEmpty())
        texts.insert(text);
}

// Every text an object and its children show or tell: their text
// properties, the accessible names, values and descriptions, the items and
// captions of the controls that paint their own.
void collectTexts(QObject* object, QSet<QString>& texts, QSet<QObject*>& seen)
{
    // A menu holds its own action, and the action its menu.
    if (seen.contains(object))
        return;
    seen.insert(object);
    for (const char* property : {"text", "title", "windowTitle", "toolTip", "statusTip",
                                 "whatsThis", "iconText", "accessibleName"})
        addText(texts, object->property(property).toString());
    if (auto* group = qobject_cast<SkinRadioGroup*>(object)) {
        addText(texts, group->caption());
        for (const QString& item : group->items())
            addText(texts, item);
    }
    if (auto* panel = qobject_cast<StatusPanel*>(object))
        addText(texts, panel->text());
    if (auto* widget = qobject_cast<QWidget*>(object))
        for (QAction* action : widget->actions())
            collectTexts(action, texts, seen);
    if (auto* action = qobject_cast<QAction*>(object); action && action->menu())
        collectTexts(action->menu(), texts, seen);
    for (QObject* child : object->children())
        collectTexts(child, texts, seen);
}

void collectAccessible(QAccessibleInterface* node, QSet<QString>& texts, int depth = 0)
{
    if (!node || depth > 12)
        return;
    for (const QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        addText(texts, node->text(kind));
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessible(node->child(i), texts, depth + 1);
}

class SongSubsetTextsTest : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        if (songSubsetFamily().isEmpty())
            GTEST_SKIP() << "built without the Song face's subset, or its source face is not "
                            "what 宋体 resolves to here";
    }

    // The texts of the three windows after FormShow, with the box set up.
    QSet<QString> windowTexts()
    {
        showMain();
        QSet<QString> texts;
        QSet<QObject*> seen;
        for (QWidget* window :
             {static_cast<QWidget*>(form_.get()), static_cast<QWidget*>(dialog_.get()),
              static_cast<QWidget*>(about_.get())}) {
            collectTexts(window, texts, seen);
            collectAccessible(QAccessible::queryAccessibleInterface(window), texts);
        }
        return texts;
    }
};

QString missingFrom(const QRawFont& font, const QString& text)
{
    QString missing;
    for (const char32_t c : text.toUcs4())
        if (c >= 0x20 && !font.supportsCharacter(c) && !missing.contains(QString::fromUcs4(&c, 1)))
            missing += QString::fromUcs4(&c, 1);
    return missing;
}

// A new text in a window cannot silently fall back to the installed face:
// every character the windows show is in both styles of the subset.
TEST_F(SongSubsetTextsTest, HoldsEveryTextOfTheWindows)
{
    const QSet<QString> texts = windowTexts();
    ASSERT_GT(texts.size(), 20) << "the walk found the windows' texts";
    for (const bool bold : {false, true}) {
        const QByteArray data = songSubsetData(bold);
        if (data.isEmpty())
            continue;
        const QRawFont subset(data, 15);
        ASSERT_TRUE(subset.isValid());
        for (const QString& text : texts)
            EXPECT_EQ(missingFrom(subset, text), QString()) << text.toStdString();
    }
}

// The clock in every locale Qt has: each character the installed face has
// is in the subset too (the others come from another face, as before).
TEST_F(SongSubsetTextsTest, HoldsTheClockOfEveryLocale)
{
    QFont installed;
    installed.setFamilies({kSourceFamily});
    installed.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont source = QRawFont::fromFont(installed);
    ASSERT_EQ(source.familyName(), kSourceFamily);
    const QRawFont subset(songSubsetData(false), 15);
    ASSERT_TRUE(subset.isValid());
    QString missing;
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        MediumTimeText clock(locale);
        for (const QTime time : {QTime(0, 0, 0), QTime(9, 41, 27), QTime(12, 59, 59),
                                 QTime(13, 8, 36), QTime(23, 57, 45)}) {
            for (const char32_t c : clock.text(time).toUcs4()) {
                const QString one = QString::fromUcs4(&c, 1);
                if (source.supportsCharacter(c) && !subset.supportsCharacter(c) &&
                    !missing.contains(one))
                    missing += one;
            }
        }
    }
    EXPECT_EQ(missing, QString());
}

QImage draw(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(4, 2 + metrics.ascent()), text);
    return image;
}

// The same pixels as the installed face: Test's own texts, the clock, and
// numbers with characters the subset lacks (other Han characters, GBK's,
// beyond the basic plane), at each size and weight Test draws in.
TEST_F(SongSubsetTextsTest, DrawsThePixelsOfTheInstalledFace)
{
    QSet<QString> texts = windowTexts();
    for (const char16_t* extra :
         {u"     时间：23:58:58", u"     时间：12:59:59 PM", u"     时间：오후 2:03:27",
          u"线0:来电号码:张三骨直123", u"线1:来电号码:1丂2", u"线2:来电号码:1\U00020000 2",
          u"线3:来电号码:１２", u"€ ÄÖÜäöüß 0123456789"})
        texts.insert(QString::fromUtf16(extra));
    struct Style {
        int pixelSize;
        bool bold;
    };
    for (const Style style :
         {Style{12, false}, Style{13, false}, Style{15, false}, Style{12, true}}) {
        const QFont viaSubset = songFont(style.pixelSize, style.bold);
        ASSERT_EQ(viaSubset.families().value(0), songSubsetFamily());
        QFont installed;
        installed.setFamilies({kSourceFamily});
        installed.setPixelSize(style.pixelSize);
        installed.setBold(style.bold);
        for (const QString& text : texts)
            EXPECT_TRUE(draw(viaSubset, text) == draw(installed, text))
                << text.toStdString() << " at " << style.pixelSize << " px"
                << (style.bold ? " bold" : "");
    }
}

} // namespace
} // namespace tester::test
