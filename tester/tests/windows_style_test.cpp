// SPDX-License-Identifier: MIT
// Test's style is Qt's "Windows" style; the extension arrows, read when first
// drawn, are the same pictures as the Windows style's own, and a narrow menu
// bar shows its arrow.
#include "windows_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>

#include <memory>
#include <string>

namespace tester::test {
namespace {

// One row of the table below: the extension icon to ask for and the side, in pixels, of the square
// it is drawn in.
struct ArrowCase {
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in messages,
    // not the struct's raw bytes.
    friend void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QStyle::StandardPixmap icon;
    int size;
};

class ExtensionArrow : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ExtensionArrow, SamePicturesAsTheWindowsStyle)
{
    const WindowsStyle style;
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    const QIcon ours = style.standardIcon(GetParam().icon);
    const QIcon theirs = windows->standardIcon(GetParam().icon);
    // Two null icons would agree in every comparison below, so the reference has to exist first.
    ASSERT_FALSE(theirs.isNull());
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
    const QSize size(GetParam().size, GetParam().size);
    // An icon may answer a request with a smaller size than asked, so the sizes are compared as
    // well as the pixels.
    EXPECT_EQ(ours.actualSize(size), theirs.actualSize(size));
    const QImage drawn = ours.pixmap(size).toImage();
    // Null images compare equal, so without this the next check could pass with nothing drawn.
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn, theirs.pixmap(size).toImage());
}

// The last argument names each instance after its row, as in
// Arrows/ExtensionArrow.SamePicturesAsTheWindowsStyle/Horizontal8; names must be unique and free
// of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Arrows, ExtensionArrow,
    ::testing::Values(ArrowCase{"Horizontal8", QStyle::SP_ToolBarHorizontalExtensionButton, 8},
                      ArrowCase{"Horizontal16", QStyle::SP_ToolBarHorizontalExtensionButton, 16},
                      ArrowCase{"Horizontal32", QStyle::SP_ToolBarHorizontalExtensionButton, 32},
                      ArrowCase{"Vertical16", QStyle::SP_ToolBarVerticalExtensionButton, 16},
                      ArrowCase{"Vertical32", QStyle::SP_ToolBarVerticalExtensionButton, 32}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(WindowsStyleTest, IsTheApplicationsStyle)
{
    const auto* style = dynamic_cast<const WindowsStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    // The two base styles are separate objects, so their class names are compared, as std::string
    // because comparing const char* would compare addresses.
    EXPECT_EQ(std::string(style->baseStyle()->metaObject()->className()),
              std::string(windows->metaObject()->className()));
}

// A menu bar too narrow for its menus shows its extension button with the
// arrow in it.
TEST(WindowsStyleTest, NarrowMenuBarDrawsItsArrow)
{
    QMenuBar bar;
    for (const char* title : {"文件(&F)", "帮助(&H)", "编辑(&E)", "查看(&V)"})
        bar.addMenu(QString::fromUtf8(title));
    // Only the width is squeezed: 60 pixels cannot hold four menus, while the height stays what
    // the bar asks for.
    bar.resize(60, bar.sizeHint().height());
    bar.show();
    // Runs the events that show() queued before the button's state is read.
    QApplication::processEvents();
    // The button is Qt's own child of the bar, reachable only by its internal object name.
    auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(extension, nullptr);
    ASSERT_TRUE(extension->isVisible());
    const QIcon arrow = extension->icon();
    ASSERT_FALSE(arrow.isNull());
    const QImage image = arrow.pixmap(16, 16).toImage();
    ASSERT_FALSE(image.isNull());
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    EXPECT_EQ(image, windows->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                         .pixmap(16, 16)
                         .toImage());
}

} // namespace
} // namespace tester::test
