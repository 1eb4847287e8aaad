// SPDX-License-Identifier: MIT
// The dial window in the process, on Qt's offscreen platform: the template's
// controls, the decoding of the box's bytes, the user's typing, closing.
#include "dial_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <cstring>
#include <map>
#include <string>

namespace dial {

namespace {

// A four-line box whose lines answer what the test puts in `pending`.
class PendingBox final : public DialBox {
public:
    int32_t init() override { return 0; }
    int32_t setType(int32_t) override { return 0; }
    int32_t getCount() override { return 4; }
    int32_t receiveCID(int32_t line, char* buffer) override
    {
        ++asks;
        const auto it = pending.find(line);
        if (it == pending.end())
            return 0;
        const std::string bytes = it->second;
        pending.erase(it);
        if (bytes == "error")
            return -1;
        std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
        return static_cast<int32_t>(bytes.size());
    }
    std::map<int32_t, std::string> pending;
    int asks = 0;
};

class DialWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.showAndPaint();
        window.SetupBox();
    }
    QLineEdit* field() { return window.findChild<QLineEdit*>("IDC_NUMBER"); }
    QLabel* label(const char* name) { return window.findChild<QLabel*>(name); }
    // Waits for the number field to show `text`, a few seconds at most.
    bool fieldShows(const QString& text)
    {
        return QTest::qWaitFor([&] { return field()->text() == text; }, 3000);
    }

    PendingBox box;
    DialWindow window{box};
};

TEST_F(DialWindowTest, ControlsOfTheTemplateInOrder)
{
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("4路主叫号码接收盒演示程序 - VC环境"));
    QStringList names;
    for (QObject* child : window.children())
        if (child->isWidgetType())
            names << child->objectName();
    EXPECT_EQ(names, (QStringList{"IDC_COUNT", "IDC_STATIC", "IDC_NUMBER"}));
    EXPECT_EQ(label("IDC_COUNT")->text(), QString::fromUtf8("共4线"));
    EXPECT_EQ(label("IDC_STATIC")->text(), QString::fromUtf8("来电显示"));
    EXPECT_FALSE(field()->isReadOnly());
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "no sizing border";

    // Laid out as the template: caption, field, count from left to right,
    // inside the window, each text fully visible.
    const QRect caption = label("IDC_STATIC")->geometry();
    const QRect edit = field()->geometry();
    const QRect count = label("IDC_COUNT")->geometry();
    EXPECT_LT(caption.right(), edit.left());
    EXPECT_LT(edit.right(), count.left());
    for (const QRect& r : {caption, edit, count})
        EXPECT_TRUE(window.rect().contains(r)) << r.x() << "," << r.y();
    for (QLabel* l : {label("IDC_STATIC"), label("IDC_COUNT")}) {
        const QFontMetrics metrics(l->font());
        EXPECT_LE(metrics.horizontalAdvance(l->text()), l->width());
        EXPECT_LE(metrics.height(), l->height());
    }
    // Light grey all round the controls.
    EXPECT_EQ(window.grab().toImage().pixelColor(2, 2), QColor(192, 192, 192));
}

TEST_F(DialWindowTest, HanCharactersInSimplifiedChineseFace)
{
    // The test runs under en_US, where Qt would otherwise pick a Japanese face.
    QTextLayout layout(QString::fromUtf8("来电显示"), label("IDC_STATIC")->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs)
        EXPECT_EQ(run.rawFont().familyName().toStdString(), "Noto Sans CJK SC");
}

TEST_F(DialWindowTest, NumberBytesShownAsGb2312)
{
    box.pending[1] = "\xC4\xFA\xBA\xC3 123"; // 您好 123
    EXPECT_TRUE(fieldShows(QString::fromUtf8("线1:您好 123")));
    box.pending[3] = "12\xFF"; // not GB2312
    EXPECT_TRUE(fieldShows(QString::fromUtf8("线3:12\uFFFD")));
    box.pending[0] = "error";
    EXPECT_TRUE(fieldShows(QString::fromUtf8("检查4路主叫号码接收盒是否安装!")));
}

TEST_F(DialWindowTest, TypedTextStaysUntilTheNextNumber)
{
    field()->setFocus();
    QTest::keyClicks(field(), "typed");
    const int asked = box.asks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.asks >= asked + 12; }, 3000)) << "ticks go on";
    EXPECT_EQ(field()->text(), QStringLiteral("typed"));
    box.pending[2] = "5551234";
    EXPECT_TRUE(fieldShows(QString::fromUtf8("线2:5551234")));
}

TEST_F(DialWindowTest, ClosingStopsThePoll)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.asks > 0; }, 3000));
    window.close();
    const int asked = box.asks;
    QTest::qWait(200);
    EXPECT_EQ(box.asks, asked);
}

} // namespace

} // namespace dial

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Under en_US Qt draws Han characters in the Japanese face unless the
    // program asks for the Simplified Chinese one.
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
