// SPDX-License-Identifier: MIT
#include "about.h"

#include "cjk_fonts.h"
#include "resource_image.h"
#include "system_colours.h"

namespace tester {

// Null until code outside the constructor assigns it, since building a form does not set it.
TFormAbout* FormAbout = nullptr;

// Each control is handed to a Qt parent, which deletes it, so the raw pointers need no cleanup
// here.
TFormAbout::TFormAbout(QWidget* parent) : ModalForm(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("关于测试程序"));
    resize(301, 186);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setBevels(Bevel::Raised, Bevel::Lowered);
    Panel1->setColour(colours::window);
    setFillPanel(Panel1);

    bsSkinPanel2 = new SkinPanel(Panel1);
    bsSkinPanel2->setObjectName(QStringLiteral("bsSkinPanel2"));
    // Coordinates count from Panel1's corner: the bottom edge is at 8 + 117 = 125, clear of the
    // button that starts at 142.
    bsSkinPanel2->setGeometry(28, 8, 249, 117);

    Image1 = new QLabel(bsSkinPanel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 65, 57);
    Image1->setScaledContents(true); // the 64 x 56 picture stretched to the control
    Image1->setPixmap(QPixmap::fromImage(resourceImage(QStringLiteral(":/tester/about.bmp"))));

    bsSkinButtonLabel31 = new SkinButtonLabel(QStringLiteral("测试程序"), bsSkinPanel2);
    bsSkinButtonLabel31->setObjectName(QStringLiteral("bsSkinButtonLabel31"));
    bsSkinButtonLabel31->setGeometry(132, 8, 65, 25);
    bsSkinButtonLabel31->setFont(songFont(12, true));

    bsSkinButtonLabel32 = new SkinButtonLabel(QStringLiteral("Version 1.0"), bsSkinPanel2);
    bsSkinButtonLabel32->setObjectName(QStringLiteral("bsSkinButtonLabel32"));
    // Its top at 28 lies above the previous label's bottom at 8 + 25 = 33. The sibling created
    // later stacks on top, so creation order matters.
    bsSkinButtonLabel32->setGeometry(124, 28, 93, 25);
    bsSkinButtonLabel32->setFont(songFont(12));

    SpeedButton2 = new SpeedButton(QStringLiteral("退出"), Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(188, 142, 85, 27);
    QFont font = songFont(15);
    // songFont returns by value, so this hint reaches only the button's font.
    font.setFixedPitch(true);
    SpeedButton2->setFont(font);
    SpeedButton2->setTextColour(colours::navy);
    SpeedButton2->setGlyph(loadGlyph(QStringLiteral(":/tester/check-red.bmp")));
    connect(SpeedButton2, &QAbstractButton::clicked, this, &TFormAbout::SpeedButton2Click);
}

// Connected by member pointer in the constructor, so it needs no slots section in the class.
void TFormAbout::SpeedButton2Click()
{
    close(); // a closed modal window ends its showing with mrCancel
}

} // namespace tester
