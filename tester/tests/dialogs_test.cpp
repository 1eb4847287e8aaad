// SPDX-License-Identifier: MIT
// The error box and the about box offscreen: layout, texts, what the error
// box shows, how each showing ends, the hover colour, and the timers of the
// main window going on while a box is open.
#include "forms_fixture.h"

#include "system_colours.h"
#include "widgets/glyph.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

namespace tester::test {
namespace {

// Compares the two boxes with literal design values, then opens and dismisses them as a user
// would. The layout tests look controls up by object name from tables; the others reach them
// through the fixture's forms. ShowErrorMessage and the about menu entry return only when their
// box is closed, so the checks on an open box go into a callback given to whenShown beforehand,
// which must also see to the closing. Flags set in such callbacks show afterwards that they ran.
struct Place {
    friend void PrintTo(const Place& c, std::ostream* os) { *os << c.name; }
    // Serves twice: as the object name to search for and as the end of the test's name, which
    // allows only letters, digits and underscores.
    const char* name;
    // Left, top, width and height, relative to the control's direct parent as geometry() reports
    // them, not to the window.
    QRect rect;
};

// FormsTest already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DialogLayoutTest : public FormsTest, public ::testing::WithParamInterface<Place> {};

TEST_P(DialogLayoutTest, ControlAtItsDesignPlace)
{
    // findChild searches the whole tree below the form, so a control is found however deeply
    // panels nest it.
    QWidget* widget = dialog_->findChild<QWidget*>(QString::fromLatin1(GetParam().name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), GetParam().rect);
}

// ButtonClose covers x 139 to 217 and so overlaps ButtonOk (83 to 161) and ButtonCancel (203 to
// 281). These places work only while it is not shown together with them, as in the error box.
INSTANTIATE_TEST_SUITE_P(FormDialog, DialogLayoutTest,
                         ::testing::Values(Place{"Panel1", {0, 0, 298, 154}},
                                           Place{"Label1", {124, 16, 161, 97}},
                                           Place{"Image", {12, 12, 100, 75}},
                                           Place{"ButtonOk", {83, 114, 78, 29}},
                                           Place{"ButtonClose", {139, 114, 78, 29}},
                                           Place{"ButtonCancel", {203, 114, 78, 29}}),
                         [](const auto& param) { return std::string(param.param.name); });

// A class of its own because a table is bound to a fixture class: with one class for both forms,
// every row would be looked up in both.
class AboutLayoutTest : public FormsTest, public ::testing::WithParamInterface<Place> {};

TEST_P(AboutLayoutTest, ControlAtItsDesignPlace)
{
    QWidget* widget = about_->findChild<QWidget*>(QString::fromLatin1(GetParam().name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), GetParam().rect);
}

INSTANTIATE_TEST_SUITE_P(FormAbout, AboutLayoutTest,
                         ::testing::Values(Place{"Panel1", {0, 0, 301, 186}},
                                           Place{"bsSkinPanel2", {28, 8, 249, 117}},
                                           Place{"Image1", {8, 8, 65, 57}},
                                           Place{"bsSkinButtonLabel31", {132, 8, 65, 25}},
                                           Place{"bsSkinButtonLabel32", {124, 28, 93, 25}},
                                           Place{"SpeedButton2", {188, 142, 85, 27}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FormsTest, DialogAsDesigned)
{
    EXPECT_EQ(dialog_->size(), QSize(298, 154));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("提示信息"));
    // The two trailing spaces belong to the caption and are compared too.
    EXPECT_EQ(dialog_->ButtonOk->text(), QStringLiteral("确 认  "));
    EXPECT_EQ(dialog_->ButtonClose->text(), QStringLiteral("关 闭  "));
    EXPECT_EQ(dialog_->ButtonCancel->text(), QStringLiteral("取 消  "));
    for (TransparentButton* b : {dialog_->ButtonOk, dialog_->ButtonClose, dialog_->ButtonCancel}) {
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(b->font().pixelSize(), 13);
        EXPECT_FALSE(b->glyph().normal.isNull());
        EXPECT_FALSE(b->glyph().disabled.isNull());
        EXPECT_FALSE(b->autoFillBackground());
    }
    EXPECT_EQ(dialog_->ButtonOk->glyph().normal.size(), QSize(18, 18));
    EXPECT_EQ(dialog_->ButtonClose->glyph().normal.size(), QSize(16, 16));
    EXPECT_EQ(dialog_->ButtonCancel->glyph().normal.size(), QSize(18, 18));
    EXPECT_EQ(dialog_->Label1->font().pixelSize(), 15);
    EXPECT_TRUE(dialog_->Label1->wordWrap());
    // QFontInfo tells the face really in use, not the one asked for, so this fails when the face
    // is missing and Qt has substituted another.
    EXPECT_EQ(QFontInfo(dialog_->Label1->font()).family(), songFaceName());
}

// The picture is there whenever the box shows, at its own size, the first
// time and every time after.
TEST_F(FormsTest, DialogShowsItsPicture)
{
    for (int showing = 0; showing < 2; ++showing) {
        bool checked = false;
        whenShown(dialog_.get(), [&] {
            ASSERT_FALSE(dialog_->Image->pixmap().isNull());
            EXPECT_EQ(dialog_->Image->pixmap().size(), QSize(100, 75));
            EXPECT_EQ(dialog_->Image->geometry(), QRect(12, 12, 100, 75));
            checked = true;
            // Ends the box's loop, so that the ShowErrorMessage call below can return and the next
            // showing can start.
            dialog_->close();
        });
        ShowErrorMessage(QStringLiteral("已经有一个同样的程序在运行！"));
        EXPECT_TRUE(checked) << "showing " << showing;
    }
}

// Dismissed by its button or by its close box, the box shows the message
// alone with "关 闭  ", and ShowErrorMessage returns.
class ErrorBoxTest : public FormsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ErrorBoxTest, ShowsOnlyCloseAndReturnsWhenDismissed)
{
    const bool byButton = GetParam();
    bool checked = false;
    // Has to be set up before ShowErrorMessage, which does not return while the box is open.
    // Capturing locals by reference works for the same reason: they outlive the call.
    whenShown(dialog_.get(), [&] {
        EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("错误消息"));
        EXPECT_EQ(dialog_->Label1->text(), QStringLiteral("已经有一个同样的程序在运行！"));
        // isVisible() is true only while the window itself is shown, so the three button checks
        // mean something only in here.
        EXPECT_TRUE(dialog_->ButtonClose->isVisible());
        EXPECT_FALSE(dialog_->ButtonOk->isVisible());
        EXPECT_FALSE(dialog_->ButtonCancel->isVisible());
        EXPECT_TRUE(dialog_->isModal());
        checked = true;
        if (byButton)
            QTest::mouseClick(dialog_->ButtonClose, Qt::LeftButton);
        else
            dialog_->close();
    });
    ShowErrorMessage(QStringLiteral("已经有一个同样的程序在运行！"));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(dialog_->isVisible());
    // The result tells the two ways out apart: the button gives mrNo, the close box mrCancel.
    EXPECT_EQ(dialog_->result(), byButton ? mrNo : mrCancel);
    // The settings stay on the form.
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("错误消息"));
}

INSTANTIATE_TEST_SUITE_P(FormDialog, ErrorBoxTest, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "ByButton" : "ByCloseBox"; });

TEST_F(FormsTest, LongMessageWrapsAndIsCutAtTheBottom)
{
    // At 15 pixels a character, about 10 fit across the label's 161 pixels, so 200 make some 20
    // lines, about 300 pixels of text for a height of 97.
    const QString longText = QString(200, QChar(0x6D4B)); // 测测测…
    whenShown(dialog_.get(), [&] { dialog_->close(); });
    ShowErrorMessage(longText);
    // The label keeps its design size: a long text must not make it grow over the buttons, which
    // start at y 114.
    EXPECT_EQ(dialog_->Label1->geometry(), QRect(124, 16, 161, 97));
    EXPECT_GT(dialog_->Label1->heightForWidth(161), 97) << "more text than fits";
    EXPECT_EQ(dialog_->Label1->alignment() & Qt::AlignTop, Qt::AlignTop) << "cut at the bottom";
}

TEST_F(FormsTest, SecondCopyShowsTheBoxThenEndsAfterTheStartUp)
{
    // Starts from the state in which another copy already holds the instance lock.
    create(InstanceLock::Result::AlreadyHeld);
    bool shown = false;
    whenShown(dialog_.get(), [&] {
        shown = true;
        // Checked while the box is still open, which fixes the order: message first, start-up
        // calls after it.
        EXPECT_TRUE(trace_.isEmpty()) << "no box call before the box is dismissed";
        dialog_->close();
    });
    showMain();
    spin(100);
    EXPECT_TRUE(shown);
    // The whole list is compared, so a further BX_GetCount from a poll that went on running would
    // fail here.
    EXPECT_EQ(trace_, (QStringList{"BX_Init", "BX_SetType 4", "BX_GetCount"}));
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(FormsTest, AboutAsDesigned)
{
    EXPECT_EQ(about_->size(), QSize(301, 186));
    EXPECT_EQ(about_->windowTitle(), QStringLiteral("关于测试程序"));
    EXPECT_EQ(about_->bsSkinButtonLabel31->text(), QStringLiteral("测试程序"));
    EXPECT_EQ(about_->bsSkinButtonLabel32->text(), QStringLiteral("Version 1.0"));
    EXPECT_EQ(about_->bsSkinButtonLabel31->font().pixelSize(), 12);
    EXPECT_TRUE(about_->bsSkinButtonLabel31->font().bold());
    EXPECT_FALSE(about_->bsSkinButtonLabel32->font().bold());
    EXPECT_EQ(about_->SpeedButton2->text(), QStringLiteral("退出"));
    EXPECT_EQ(about_->SpeedButton2->font().pixelSize(), 15);
    EXPECT_EQ(about_->SpeedButton2->palette().color(QPalette::ButtonText), colours::navy);
    EXPECT_TRUE(about_->SpeedButton2->autoRaise());
    EXPECT_EQ(about_->SpeedButton2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about_->Panel1->colour(), colours::window);
    // The picture is 64 by 56 in a control of 65 by 57, so it fills the control only by being
    // scaled.
    EXPECT_TRUE(about_->Image1->hasScaledContents());
    EXPECT_EQ(about_->Image1->pixmap().size(), QSize(64, 56));
}

class HoverTest : public FormsTest, public ::testing::WithParamInterface<int> {};

TEST_P(HoverTest, BlueUnderTheMouseAndBack)
{
    // The parameter is the number at the end of the label's name, 31 or 32.
    SkinButtonLabel* label =
        GetParam() == 31 ? about_->bsSkinButtonLabel31 : about_->bsSkinButtonLabel32;
    // show() returns at once, unlike the modal calls above, so this test can go on in a straight
    // line without a callback.
    about_->show();
    QApplication::processEvents();
    EXPECT_EQ(label->shownColour(), colours::windowText);
    // The events are made by hand and sendEvent delivers them before it returns, so the colour can
    // be read on the next line and the real mouse plays no part.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(label->shownColour(), colours::blue);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(label->shownColour(), colours::windowText);
    about_->hide();
}

INSTANTIATE_TEST_SUITE_P(FormAbout, HoverTest, ::testing::Values(31, 32));

// "退出" closes only the about box; the main window's poll and clock tick
// on inside the box's nested loop.
TEST_F(FormsTest, AboutOpenWhileTimersTick)
{
    showMain();
    // Drops the calls made during start-up, so that a BX_GetCount counted below must have come
    // later.
    trace_.clear();
    QSignalSpy clock(form_->Timer3, &QTimer::timeout);
    bool closed = false;
    whenShown(about_.get(), [&] {
        // The callback only starts this timer and returns, leaving the box open with its loop
        // running for 1300 ms. The three clock ticks asked for below must fit into that time, one
        // every 433 ms or faster.
        QTimer::singleShot(1300, about_.get(), [&] {
            EXPECT_TRUE(form_->isVisible());
            QTest::mouseClick(about_->SpeedButton2, Qt::LeftButton);
            closed = true;
        });
    });
    form_->N7->trigger(); // returns when the box has been closed
    EXPECT_TRUE(closed);
    EXPECT_FALSE(about_->isVisible());
    // Leaving by the button gives the about box mrCancel, where the error box's button gives mrNo.
    EXPECT_EQ(about_->result(), mrCancel);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_GE(trace_.count(QStringLiteral("BX_GetCount")), 1) << "the poll went on";
    EXPECT_GE(clock.count(), 3) << "the clock went on";
}

TEST_F(FormsTest, GlyphsHaveTheirCornerColourClear)
{
    // The bitmap is a strip of two 18 by 18 pictures side by side; index 1 takes the columns from
    // 18 to 35.
    const QImage bitmap(QStringLiteral(":/tester/check.bmp"));
    ASSERT_EQ(bitmap.size(), QSize(36, 18));
    for (int index : {0, 1}) {
        const QImage image = glyphImage(bitmap, index);
        EXPECT_EQ(image.size(), QSize(18, 18));
        EXPECT_EQ(qAlpha(image.pixel(0, 17)), 0);
        EXPECT_EQ(qAlpha(image.pixel(17, 17)), 0) << "the olive background is clear";
        // Counts the fully opaque pixels among the 324. The corner checks alone would also pass
        // for an image that had been cleared altogether.
        int opaque = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        EXPECT_GT(opaque, 20) << "the mark itself shows";
    }
    // The two halves differ, so a glyphImage that ignored its index would be caught here.
    EXPECT_NE(glyphImage(bitmap, 0), glyphImage(bitmap, 1));
}

TEST_F(FormsTest, ButtonsAndLabelsReachAssistiveTools)
{
    // Qt keeps the interface and deletes it itself, so the test must not.
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(dialog_->ButtonClose);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->role(), QAccessible::Button);
    // The name is the caption unaltered, trailing spaces included.
    EXPECT_EQ(close->text(QAccessible::Name), QStringLiteral("关 闭  "));
    QAccessibleInterface* quit = QAccessible::queryAccessibleInterface(about_->SpeedButton2);
    EXPECT_EQ(quit->role(), QAccessible::Button);
    EXPECT_EQ(quit->text(QAccessible::Name), QStringLiteral("退出"));
    QAccessibleInterface* label =
        QAccessible::queryAccessibleInterface(about_->bsSkinButtonLabel32);
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("Version 1.0"));
}

TEST_F(FormsTest, ProgramIconInBothSizes)
{
    const QIcon icon = QApplication::windowIcon();
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16));
    // The pixmap sizes above do not prove that both pictures exist, since QIcon scales a larger
    // one down to 16 by 16; the list of available sizes does.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    // Copies of one QIcon share their cache key, so equality means the main window uses this very
    // icon and not another that looks like it.
    EXPECT_EQ(form_->windowIcon().cacheKey(), icon.cacheKey());
}

} // namespace
} // namespace tester::test
