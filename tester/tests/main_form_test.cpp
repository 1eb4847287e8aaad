// SPDX-License-Identifier: MIT
// The main window offscreen: layout, fonts, colours, texts, menu, tab
// order, resizing, and which box calls its handlers make.
#include "forms_fixture.h"

#include "system_colours.h"

#include <QAccessible>
#include <QFontInfo>
#include <QKeySequence>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

namespace tester::test {
namespace {

// Searches all descendants, not just direct children, and gives null when no object has both the
// name and the type T, so callers must check before using the result.
template <typename T = QWidget> T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// One expected position: the control's object name, the object name of its direct parent, and the
// rectangle in that parent's coordinates.
struct Place {
    friend void PrintTo(const Place& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* parent;
    QRect rect;
};

// FormsTest already is a googletest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Form1LayoutTest : public FormsTest, public ::testing::WithParamInterface<Place> {};

TEST_P(Form1LayoutTest, ControlAtItsDesignPlace)
{
    const Place& p = GetParam();
    QWidget* widget = child(form_.get(), p.name);
    ASSERT_NE(widget, nullptr) << p.name;
    ASSERT_NE(widget->parentWidget(), nullptr);
    // The geometry is relative to the parent, so the rectangle means something only once the
    // parent is known to be the right one.
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(p.parent));
    EXPECT_EQ(widget->geometry(), p.rect) << p.name;
}

// The rectangles nest: LBMsg at (1, 1) with 314 x 282 leaves one pixel on every side of Panel6, as
// 1 + 314 + 1 = 316 and 1 + 282 + 1 = 284.
INSTANTIATE_TEST_SUITE_P(Form1, Form1LayoutTest,
                         ::testing::Values(Place{"GroupBoxHardware", "client", {12, 8, 341, 316}},
                                           Place{"Panel6", "GroupBoxHardware", {13, 20, 316, 284}},
                                           Place{"LBMsg", "Panel6", {1, 1, 314, 282}},
                                           Place{"bsSkinRadioGroup1", "client", {60, 340, 173, 89}},
                                           Place{"Button2", "client", {268, 348, 75, 25}},
                                           Place{"Button1", "client", {268, 392, 75, 25}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FormsTest, ClientAreaAndStatusBarBelowTheMenu)
{
    form_->show();
    QApplication::processEvents();
    // The menu bar's height depends on style and font, so it is measured and added to the fixed
    // sizes. Below it, the client area's 438 and the status bar's 27 make up the 465.
    const int menu = form_->MainMenu1->height();
    EXPECT_GT(menu, 0);
    EXPECT_EQ(form_->size(), QSize(358, 465 + menu));
    EXPECT_EQ(form_->client->geometry(), QRect(0, menu, 358, 438));
    EXPECT_EQ(form_->StatusBar1->geometry(), QRect(0, menu + 438, 358, 27));
    EXPECT_EQ(form_->StatusPanel0->width(), 200);
    EXPECT_GE(form_->StatusPanel1->geometry().left(), 200);
    EXPECT_EQ(form_->Label3->pos(), QPoint(12, 368));
    EXPECT_EQ(form_->Label3->size(), form_->Label3->sizeHint()) << "sized to its text";
}

TEST_F(FormsTest, WindowTextsAndInitialLines)
{
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("LX1/2/4 路主叫号码接收盒测试 V1.01"));
    EXPECT_EQ(form_->GroupBoxHardware->title(), QStringLiteral("系统信息"));
    EXPECT_EQ(form_->Label3->text(), QStringLiteral("共0线"));
    EXPECT_EQ(form_->Button2->text(), QStringLiteral("设置类型"));
    EXPECT_EQ(form_->Button1->text(), QStringLiteral("退出"));
    EXPECT_EQ(form_->bsSkinRadioGroup1->caption(), QStringLiteral("设备类型"));
    EXPECT_EQ(form_->bsSkinRadioGroup1->items(),
              (QStringList{"KA1/LX1", "KA2/LX2", "BX1/BX4", "LX4/KA4/LX16/KA16"}));
    // The index counts from 0, so 3 is the fourth item. At the first show it goes to the box as
    // type 4, one more than the index.
    EXPECT_EQ(form_->bsSkinRadioGroup1->itemIndex(), 3);

    const QStringList expected{QString(),
                               QStringLiteral("本测试程序用来主叫号码接收褐的基本功能"),
                               QStringLiteral("自动测试过程如下："),
                               QStringLiteral("1。等待电话打入"),
                               QStringLiteral("2。接收CID来电号码"),
                               QString(37, u'-'),
                               QStringLiteral("开始自动测试......")};
    // The lines are collected first and compared as a whole, so a missing, extra or swapped line
    // fails the test and the message shows both lists.
    QStringList lines;
    for (int i = 0; i < form_->LBMsg->count(); ++i)
        lines << form_->LBMsg->line(i);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(form_->LBMsg->frameShape(), QFrame::NoFrame);
}

// The font expected for one widget, with its size in pixels and not in points, so the expectation
// does not depend on the screen's resolution.
struct FontCase {
    friend void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    int pixelSize;
    bool bold;
};

class Form1FontTest : public FormsTest, public ::testing::WithParamInterface<FontCase> {};

// 宋体 resolves to the Simplified Chinese Song face of the set-up, whatever
// the locale (the test runs under en_US and zh_CN).
TEST_P(Form1FontTest, SongFaceInPixels)
{
    const FontCase& c = GetParam();
    // findChild looks at descendants only, so the form itself needs its own branch. The
    // std::string makes the comparison one of text and not of pointers.
    QWidget* widget = c.name == std::string("Form1") ? form_.get() : child(form_.get(), c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->font().pixelSize(), c.pixelSize);
    EXPECT_EQ(widget->font().bold(), c.bold);
    // font() tells what was asked for, while QFontInfo tells which face the system really chose; a
    // substituted face would show up only here.
    EXPECT_EQ(QFontInfo(widget->font()).family(), songFaceName()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Form1, Form1FontTest,
    ::testing::Values(FontCase{"Form1", 15, false}, FontCase{"GroupBoxHardware", 12, false},
                      FontCase{"LBMsg", 12, false}, FontCase{"Label3", 15, false},
                      FontCase{"bsSkinRadioGroup1", 12, false}, FontCase{"Button2", 15, false},
                      FontCase{"Button1", 15, false}),
    [](const auto& param) { return std::string(param.param.name); });

// Draws the text in black on white at a fixed 24 pixels, so fonts of different sizes can be
// compared by the shape of their glyphs. The font comes by value, so the new size does not reach
// the caller's font.
QImage render(QFont font, const QString& text)
{
    font.setPixelSize(24);
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// Asks for a single family. Qt still substitutes another font if that family is not installed,
// which is why the test below first checks that two faces really differ.
QFont face(const char* family)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(family)});
    // That face's own glyphs, never another's.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// 骨 and 直 are drawn differently in the Japanese and the Simplified
// Chinese forms; the program's texts take the latter under every locale.
TEST_F(FormsTest, HanCharactersTakeSimplifiedChineseForms)
{
    const QString han = QStringLiteral("骨直");
    // Under a Chinese locale Qt draws even the Japanese face in the Chinese
    // forms; the run under another locale checks that the faces are there.
    if (QLocale().language() != QLocale::Chinese) {
        // If both faces were missing, they could fall back to the same font, and the equalities
        // below would then prove nothing. Hence this check comes first and ends the test when it
        // fails.
        ASSERT_NE(render(face("Noto Serif CJK SC"), han), render(face("Noto Serif CJK JP"), han))
            << "the faces of the set-up are missing";
        EXPECT_NE(render(form_->Label3->font(), han), render(face("Noto Serif CJK JP"), han));
    }
    EXPECT_EQ(render(form_->Label3->font(), han), render(face("Noto Serif CJK SC"), han));
    // Menus and message boxes draw Han characters in the Song face too: one
    // Chinese font file for the whole program.
    EXPECT_EQ(render(form_->MainMenu1->font(), han), render(face("Noto Serif CJK SC"), han));
    // The application font is what widgets use when they are given no font of their own.
    EXPECT_EQ(render(QApplication::font(), han), render(face("Noto Serif CJK SC"), han));
}

// The palette role to look at depends on the widget: the containers paint their background with
// Window, the list view paints its with Base, and the label draws its text with WindowText.
TEST_F(FormsTest, Colours)
{
    EXPECT_EQ(form_->client->palette().color(QPalette::Window), colours::buttonFace);
    EXPECT_EQ(form_->GroupBoxHardware->palette().color(QPalette::Window), colours::menu);
    EXPECT_EQ(form_->LBMsg->palette().color(QPalette::Base), colours::scrollBar);
    EXPECT_EQ(form_->Label3->palette().color(QPalette::WindowText), colours::red);
    EXPECT_EQ(form_->palette().color(QPalette::WindowText), colours::windowText);
    EXPECT_EQ(form_->Panel6->outerBevel(), Bevel::Lowered);
    EXPECT_EQ(form_->Panel6->innerBevel(), Bevel::None);
}

// The mnemonic is the letter after the ampersand, reached with Alt. Letters are checked through
// QKeySequence as well as in the text, since that is how Qt reads them.
TEST_F(FormsTest, MenuWithTwoSeparatorsAndAccessKeys)
{
    const QList<QAction*> bar = form_->MainMenu1->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("文件(&F)"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("帮助(&H)"));
    EXPECT_EQ(QKeySequence::mnemonic(bar[0]->text()), QKeySequence(Qt::ALT | Qt::Key_F));
    EXPECT_EQ(QKeySequence::mnemonic(bar[1]->text()), QKeySequence(Qt::ALT | Qt::Key_H));

    const QList<QAction*> file = form_->N1->actions();
    ASSERT_EQ(file.size(), 4);
    EXPECT_EQ(file[0]->text(), QStringLiteral("初始化(&I)"));
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_TRUE(file[2]->isSeparator());
    EXPECT_EQ(file[3]->text(), QStringLiteral("退出(&X)"));
    // By default QMenu folds neighbouring separators into one, so without this setting the second
    // would take no room in the open menu.
    EXPECT_FALSE(form_->N1->separatorsCollapsible()) << "the two separators must both show";
    EXPECT_EQ(QKeySequence::mnemonic(file[0]->text()), QKeySequence(Qt::ALT | Qt::Key_I));
    EXPECT_EQ(QKeySequence::mnemonic(file[3]->text()), QKeySequence(Qt::ALT | Qt::Key_X));

    const QList<QAction*> help = form_->N6->actions();
    ASSERT_EQ(help.size(), 1);
    EXPECT_EQ(help[0]->text(), QStringLiteral("关于测试程序(&A)"));

    // Both separators take room in the drop-down.
    form_->show();
    // popup() returns at once, where exec() would wait for a choice. The menu has to be laid out
    // before the action geometries below can be read.
    form_->N1->popup(QPoint(0, 0));
    QApplication::processEvents();
    const QRect first = form_->N1->actionGeometry(file[1]);
    const QRect second = form_->N1->actionGeometry(file[2]);
    EXPECT_GT(first.height(), 0);
    EXPECT_GT(second.height(), 0);
    // QRect::bottom() is the last row inside the rectangle, so this allows separators that touch
    // but not ones that lie on top of each other.
    EXPECT_GE(second.top(), first.bottom());
    form_->N1->hide();
}

TEST_F(FormsTest, TabOrderListButton1DeviceTypesButton2)
{
    showMain();
    // Keyboard focus belongs to the active window; without this, focusWidget() below could be
    // null.
    QApplication::setActiveWindow(form_.get());
    form_->LBMsg->setFocus();
    QApplication::processEvents();
    QStringList order{QApplication::focusWidget()->objectName()};
    // Four Tab presses after the starting widget give five names. The last is LBMsg again, which
    // shows that the order closes into a ring and holds no further stop.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QString name = focus->objectName();
        // Inside the group the focus sits on one of the radio buttons, not on the group itself, so
        // a button is entered under the name of its parent.
        if (focus->parentWidget() == form_->bsSkinRadioGroup1)
            name = QStringLiteral("bsSkinRadioGroup1");
        order << name;
    }
    EXPECT_EQ(order, (QStringList{"LBMsg", "Button1", "bsSkinRadioGroup1", "Button2", "LBMsg"}));
    EXPECT_EQ(form_->StatusBar1->focusPolicy(), Qt::NoFocus);
}

TEST_F(FormsTest, TallerWindowGrowsOnlyTheListSide)
{
    form_->show();
    QApplication::processEvents();
    // Positions are taken after the first layout, so that they can be compared with those after
    // the resize.
    const QRect radio = form_->bsSkinRadioGroup1->geometry();
    const QRect button1 = form_->Button1->geometry();
    const QRect button2 = form_->Button2->geometry();
    const QPoint label = form_->Label3->pos();

    form_->resize(form_->width() + 60, form_->height() + 100);
    QApplication::processEvents();

    // The 100 pixels of extra height reach all three nested boxes: 316 becomes 416, 284 becomes
    // 384 and 282 becomes 382. Their widths stay the same although the window is also 60 wider.
    EXPECT_EQ(form_->GroupBoxHardware->geometry(), QRect(12, 8, 341, 416));
    EXPECT_EQ(form_->Panel6->geometry(), QRect(13, 20, 316, 384));
    EXPECT_EQ(form_->LBMsg->geometry(), QRect(1, 1, 314, 382));
    EXPECT_EQ(form_->bsSkinRadioGroup1->geometry(), radio);
    EXPECT_EQ(form_->Button1->geometry(), button1);
    EXPECT_EQ(form_->Button2->geometry(), button2);
    EXPECT_EQ(form_->Label3->pos(), label);
    const QRect bar = form_->StatusBar1->geometry();
    EXPECT_EQ(bar.bottom(), form_->height() - 1);
    EXPECT_EQ(bar.width(), form_->width());
    EXPECT_EQ(bar.height(), 27);

    // Together with the 100 added before, this leaves the window 50 pixels below its starting
    // height, so the group box goes from 316 to 266. The window must therefore be able to shrink
    // below its first size.
    form_->resize(form_->width(), form_->height() - 150);
    QApplication::processEvents();
    EXPECT_EQ(form_->GroupBoxHardware->height(), 266);
    EXPECT_EQ(form_->StatusBar1->geometry().bottom(), form_->height() - 1);
}

TEST_F(FormsTest, FormShowRunsOnceAtFirstShow)
{
    // Before the window is shown the two timers differ: Timer3 already runs, while Timer1 has its
    // interval but waits for the first show. No box call has been made yet.
    EXPECT_FALSE(form_->Timer1->isActive());
    EXPECT_EQ(form_->Timer1->interval(), 1000);
    EXPECT_TRUE(form_->Timer3->isActive());
    EXPECT_EQ(form_->Timer3->interval(), 200);
    EXPECT_TRUE(trace_.isEmpty());

    showMain();
    // The order counts: initialise, set the type from the selected item (index 3 gives 4), then
    // ask for the count, which ends up in both Label3 and lineCount().
    EXPECT_EQ(trace_, (QStringList{"BX_Init", "BX_SetType 4", "BX_GetCount"}));
    EXPECT_EQ(form_->Label3->text(), QStringLiteral("共4线"));
    EXPECT_EQ(form_->lineCount(), 4);
    EXPECT_TRUE(form_->Timer1->isActive());

    // Minimised and restored: no second start-up.
    form_->showMinimized();
    spin(20);
    form_->showNormal();
    form_->hide();
    form_->show();
    spin(50);
    // count() compares whole entries, so a second start-up by any of the show events above would
    // give 2.
    EXPECT_EQ(trace_.count(QStringLiteral("BX_Init")), 1);
}

TEST_F(FormsTest, NegativeCountShownWithItsSign)
{
    // The count must be set before the window is shown, as the first show is when it is read into
    // the label.
    box_->setCount(-3);
    showMain();
    EXPECT_EQ(form_->Label3->text(), QStringLiteral("共-3线"));
}

TEST_F(FormsTest, DeviceTypeOnlyByButton2)
{
    showMain();
    trace_.clear();
    QRadioButton* item = form_->bsSkinRadioGroup1->buttons()[1];
    // A radio button takes a click only on its indicator or text. A point 6 pixels from the left
    // edge hits the indicator, whereas the default, the middle of the widget, may miss both in a
    // wide button.
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
    EXPECT_EQ(form_->bsSkinRadioGroup1->itemIndex(), 1);
    EXPECT_TRUE(trace_.isEmpty()) << "selecting an item makes no call";

    // A made-up text shows whether Button2 writes to the label: had it refreshed the line count,
    // the marker would be gone. The item at index 1 gives type 2.
    form_->Label3->setText(QStringLiteral("marker"));
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    EXPECT_EQ(trace_, QStringList{"BX_SetType 2"});
    EXPECT_EQ(form_->Label3->text(), QStringLiteral("marker"));

    trace_.clear();
    // An index of -1 clears the selection; passed on by the same index + 1 rule it would have
    // become type 0.
    form_->bsSkinRadioGroup1->setItemIndex(-1);
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    EXPECT_TRUE(trace_.isEmpty()) << "no item, no call";
}

TEST_F(FormsTest, InitialiseMakesOneInitCall)
{
    showMain();
    // Drops the calls of the start-up, so the exact comparison below also shows that the menu item
    // sets no type and asks for no count.
    trace_.clear();
    form_->N8->trigger();
    EXPECT_EQ(trace_, QStringList{"BX_Init"});
}

// The parameter names a way of closing the window. All of them must hide it without a call to the
// box.
class Form1CloseTest : public FormsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Form1CloseTest, ClosesWithoutBoxCall)
{
    showMain();
    // The first show started Timer1; stopping it keeps its timeouts out of the trace while the
    // window closes.
    form_->Timer1->stop();
    trace_.clear();
    // Held as a std::string so that == compares the text. A value other than the first two, here
    // CloseBox, takes the last branch.
    const std::string how = GetParam();
    if (how == "Button1")
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    else if (how == "N5")
        form_->N5->trigger();
    else
        form_->close(); // the close box and the close command
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(trace_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Form1, Form1CloseTest, ::testing::Values("Button1", "N5", "CloseBox"));

TEST_F(FormsTest, LongClockTextDoesNotWidenTheWindow)
{
    form_->show();
    QApplication::processEvents();
    const QSize size = form_->size();
    // Eighty digits are far wider than the 158 pixels that panel 1 has in a window of 358.
    form_->StatusPanel1->setText(QStringLiteral("     时间：") + QString(80, u'9'));
    QApplication::processEvents();
    EXPECT_EQ(form_->size(), size);
    // The size alone could stay put until a later layout; the minimum hint shows that the text
    // does not ask for a wider window either.
    EXPECT_LE(form_->minimumSizeHint().width(), size.width());
}

// Panel 1 runs from 200 px to the right end of the bar, and the widest
// clock texts of the three locales fit inside it, bevels and indent taken.
TEST_F(FormsTest, ClockPanelHoldsTheWholeText)
{
    form_->show();
    QApplication::processEvents();
    const QRect panel = form_->StatusPanel1->geometry();
    EXPECT_EQ(panel.left(), 200);
    // QRect::right() is the last column inside, hence the - 1. Panel 0 ends at column 199 and
    // panel 1 starts at 200, with no gap and no overlap.
    EXPECT_EQ(panel.right(), form_->StatusBar1->width() - 1);
    EXPECT_EQ(form_->StatusPanel0->geometry().right(), 199);
    const QFontMetrics metrics(form_->StatusPanel1->font());
    // contentsRect() already leaves out the frame, but not the indent, which is therefore taken
    // off separately.
    const int room = form_->StatusPanel1->contentsRect().width() - form_->StatusPanel1->indent();
    for (const char* time : {"23:58:58", "20:08:48", "12:59:59 PM", "10:08:48 AM", "00:00:00"}) {
        const QString text = QStringLiteral("     时间：") + QString::fromLatin1(time);
        // Two measures are needed: the bounding rectangle covers the ink, which can reach past the
        // advance width, while the advance includes the blank space after the last glyph.
        EXPECT_LE(metrics.boundingRect(text).right() + 1, room) << time;
        EXPECT_LE(metrics.horizontalAdvance(text), room) << time;
    }
}

// A line feed inside a number draws as its picture and the rest of the row
// shows; the line itself keeps the line feed.
TEST_F(FormsTest, ControlCharacterInALineIsDrawnVisibly)
{
    form_->show();
    QApplication::processEvents();
    // Puts a single line into the list, lets it lay itself out and grabs just that row. As it is
    // row 0 each time, two images differ only by what the text draws.
    const auto rowImage = [&](const QString& text) {
        form_->LBMsg->replaceLines({text});
        QApplication::processEvents();
        const QRect row = form_->LBMsg->rowRect(0);
        return form_->LBMsg->viewport()->grab(row).toImage();
    };
    const QImage withLineFeed = rowImage(QStringLiteral("线0:来电号码:56\n78"));
    EXPECT_EQ(form_->LBMsg->line(0), QStringLiteral("线0:来电号码:56\n78"));
    // U+240A is the Unicode picture of a line feed. The stored line checked above keeps the real
    // character, so the replacement takes place in the drawing alone.
    const QImage pictured = rowImage(QStringLiteral("线0:来电号码:56\u240A78"));
    EXPECT_EQ(withLineFeed, pictured);
    // Rules out that the row simply ends at the line feed and loses the 78 after it.
    EXPECT_NE(withLineFeed, rowImage(QStringLiteral("线0:来电号码:56")));
}

// Every row of LBMsg is one text line tall whatever it holds (Han, digits,
// Latin only, empty), as tall as the style makes a line with Han characters;
// rows span the list, and a line wider than the list is cut, never scrolled
// to (a list box without a horizontal extent).
TEST_F(FormsTest, RowsAreOneLineTallAndSpanTheList)
{
    form_->show();
    QApplication::processEvents();
    // Asks the style itself for the height of an item with Han text in the list's font, so the
    // expected value follows the style and font in use and is no fixed number.
    QStyleOptionViewItem sample;
    sample.initFrom(form_->LBMsg);
    sample.font = form_->LBMsg->font();
    sample.text = QStringLiteral("线3:来电号码:13912345678");
    sample.features = QStyleOptionViewItem::HasDisplay;
    const int lineHeight =
        form_->LBMsg->style()
            ->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), form_->LBMsg)
            .height();
    ASSERT_GT(lineHeight, 0);
    const QStringList lines{QStringLiteral("线3:来电号码:13912345678"),
                            QStringLiteral("-------------------------------------"), QString(),
                            QStringLiteral("线0CID:系统错误12:59:59 PM"),
                            QStringLiteral("线1:来电号码:") + QString(80, u'9')};
    // Every kind of line takes a turn at the end of the list, added by addLine after the five set
    // by replaceLines, so both ways of filling the list are measured, with six rows each time.
    for (const QString& last : lines) {
        form_->LBMsg->replaceLines(lines);
        form_->LBMsg->addLine(last);
        QApplication::processEvents();
        for (int row = 0; row < form_->LBMsg->count(); ++row) {
            const QRect rect = form_->LBMsg->rowRect(row);
            EXPECT_EQ(rect.height(), lineHeight) << row << " " << last.toStdString();
            // Tops at exact multiples of the line height mean that there is no spacing between
            // rows and that the six rows have not scrolled.
            EXPECT_EQ(rect.top(), row * lineHeight) << row;
            EXPECT_GE(rect.width(), form_->LBMsg->viewport()->width() - 2) << row;
        }
        // The line with eighty digits is wider than the list, so a bar that appears when needed
        // would show here.
        EXPECT_FALSE(form_->LBMsg->horizontalScrollBar()->isVisible()) << last.toStdString();
    }
}

TEST_F(FormsTest, ClockWritesPanelOne)
{
    // Set after the form was built but before its first tick. The time is expected in the 24-hour
    // form HH:mm:ss.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_TRUE(form_->StatusPanel1->text().isEmpty()) << "empty until the first tick";
    QSignalSpy ticks(form_->Timer3, &QTimer::timeout);
    // Timer3 fires every 200 ms, so a whole second leaves ample room for one tick.
    ASSERT_TRUE(ticks.wait(1000));
    const QString text = form_->StatusPanel1->text();
    ASSERT_TRUE(text.startsWith(QStringLiteral("     时间："))) << text.toStdString();
    // The prefix is 8 characters long, five spaces and three full-width characters, so mid(8)
    // leaves the bare time. Parsing it checks the format without knowing the hour.
    EXPECT_TRUE(QTime::fromString(text.mid(8), QStringLiteral("HH:mm:ss")).isValid())
        << text.toStdString();
    EXPECT_TRUE(form_->StatusPanel0->text().isEmpty());
    unsetenv("LC_ALL");
}

TEST_F(FormsTest, AccessibleTexts)
{
    // A screen reader should meet the group under its caption, with the four items as its
    // children. The count is asserted before child(3) is used.
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(form_->bsSkinRadioGroup1);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("设备类型"));
    ASSERT_EQ(group->childCount(), 4);
    QAccessibleInterface* last = group->child(3);
    EXPECT_EQ(last->role(), QAccessible::RadioButton);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("LX4/KA4/LX16/KA16"));
    EXPECT_TRUE(last->state().checked);
    EXPECT_FALSE(group->child(0)->state().checked);

    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form_->Label3);
    // The label has no name set apart from its text, so it reads as the text it shows, here still
    // the count from before the first show.
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("共0线"));
}

} // namespace
} // namespace tester::test
