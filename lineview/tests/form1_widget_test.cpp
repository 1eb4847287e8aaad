// SPDX-License-Identifier: MIT
// Form1 as a widget (offscreen): its controls, their twips layout, the
// Simplified Chinese Han face, and its events driving a fake box.
#include "fake_box.h"
#include "form1.h"
#include "han_font.h"

#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

namespace lineview::test {
namespace {

// Tests the real Form1 widget on Qt's offscreen platform, with FakeBox or a throwing box in place
// of the library. Controls are found by object name, and the timer runs for real, so tests wait in
// Qt's event loop for a text or message to appear. The fixture builds the form without loading it;
// tests that need ticks call FormLoad themselves. The font test stands apart and checks which face
// draws the text. The main function at the end creates the QApplication that all of them need.
class Form1Widget : public ::testing::Test {
protected:
    FakeBox box;
    CodePageDecoder decoder{kBoxCodeset};
    Form1 form{box, decoder};

    // Looks up a child by type and object name. A miss is recorded as a failure but still returns
    // null, because the ASSERT macros cannot be used in a function that returns a value.
    template <typename T> T* control(const char* name)
    {
        T* widget = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(Form1Widget, ControlsAndLayoutInTwips)
{
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), "4路主叫号码接收盒演示程序 - VB环境");
    // At 15 twips to the pixel: 5535 / 15 = 369 and 2505 / 15 = 167.
    EXPECT_EQ(form.size(), QSize(369, 167)); // 5535 x 2505 twips

    struct Expected {
        const char* name;
        // Left, top, width and height, relative to the form.
        QRect pixels;
    };
    for (const Expected& e :
         {Expected{"Label2", {16, 56, 81, 17}}, Expected{"Text2", {88, 56, 153, 25}},
          Expected{"Label6", {272, 56, 41, 33}}}) {
        QWidget* widget = control<QWidget>(e.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), e.pixels) << e.name;
    }
    EXPECT_EQ(control<QLabel>("Label2")->text(), "来电号码");
    EXPECT_EQ(control<QLabel>("Label6")->text(), "共0线");
    QLineEdit* text2 = control<QLineEdit>("Text2");
    EXPECT_TRUE(text2->text().isEmpty());
    EXPECT_FALSE(text2->isReadOnly());
    EXPECT_FALSE(control<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(box.calls.empty()); // nothing of the box before the load event
}

TEST_F(Form1Widget, LoadTicksAndCloseDriveTheBox)
{
    // Round 1 is the load and round 2 the first tick, so this number arrives with the second tick
    // and shows that the timer repeats.
    box.answers[{3, 1}] = number("13912345678");
    ASSERT_TRUE(form.FormLoad());
    EXPECT_EQ(control<QLabel>("Label6")->text(), "共 4线");
    QTimer* timer = control<QTimer>("Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 200);

    form.show();
    QLineEdit* text2 = control<QLineEdit>("Text2");
    // Runs the event loop while waiting, which lets Timer1 fire; 5000 ms is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text2->text() == "线 1:13912345678"; }, 5000));
    EXPECT_EQ(text2->cursorPosition(), 0); // shown from its start

    form.close(); // the user closes the window
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(box.count("BX_Free"), 1U);
    const std::size_t calls = box.calls.size();
    // Longer than two 200 ms periods, so a timer still running would add calls.
    QTest::qWait(450);
    EXPECT_EQ(box.calls.size(), calls); // no tick after the unload
    EXPECT_FALSE(form.bindingFailed());
}

class MissingReceiveCID final : public Box {
public:
    std::int32_t init() override { return 0; }
    std::int32_t setType(std::int32_t) override { return 0; }
    std::int32_t getCount() override { return 4; }
    std::int32_t receiveCID(std::int32_t, char*) override
    {
        ++asks;
        throw BindingError("libcidbox.so.1", "BX_ReceiveCID", "undefined symbol: BX_ReceiveCID");
    }
    std::int32_t free() override { return 0; }
    int asks = 0;
};

TEST(Form1BindingFailure, MessageNamesTheFunctionAndTheTicksStop)
{
    MissingReceiveCID box;
    CodePageDecoder decoder(kBoxCodeset);
    Form1 form(box, decoder);
    ASSERT_TRUE(form.FormLoad());
    form.show();

    QString shown;
    QTimer dismiss; // answers the modal message once it is up
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        // The cast gives null while no modal widget is up, so the early rounds of this timer do
        // nothing.
        if (auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = message->text();
            message->button(QMessageBox::Ok)->click();
        }
    });
    // Repeats every 20 ms because the moment the message appears is not known; the click has to
    // come from the event loop while the test itself is waiting.
    dismiss.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.bindingFailed() && !shown.isEmpty(); }, 5000));
    EXPECT_TRUE(shown.contains("BX_ReceiveCID")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("libcidbox.so.1")) << shown.toStdString();
    EXPECT_FALSE(form.findChild<QTimer*>("Timer1")->isActive());
    QTest::qWait(450);
    EXPECT_EQ(box.asks, 1); // no tick while or after the message was up
}

// The family each piece of `text` is drawn with in `font`.
QStringList facesOf(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    // Text drawn in one face gives one run; a character taken from a fallback font would add a run
    // with another family.
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    return faces;
}

TEST(HanFont, HanInSimplifiedChineseFormsLatinInTheDefaultFace)
{
    const QString sc = simplifiedChineseFamily();
    if (sc.isEmpty())
        GTEST_SKIP() << "no Simplified Chinese font installed (fonts-noto-cjk)";
    const QFont font = withSimplifiedChineseHan(QApplication::font());
    EXPECT_EQ(facesOf("来电号码", font), QStringList{sc});
    // value(0) gives an empty string if there are no runs, so the comparison fails instead of
    // reading past the list.
    const QString latin = facesOf("A", font).value(0);
    EXPECT_EQ(latin, QFontInfo(QApplication::font()).family());
}

} // namespace
} // namespace lineview::test

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt loads its platform
    // plugin; the tests then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
