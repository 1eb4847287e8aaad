// SPDX-License-Identifier: MIT
#include "cjk_fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace tester {

namespace {

// Simplified Chinese faces: the serif ones stand in for 宋体, the sans one
// where no serif face is installed.
const QStringList kSongSubstitutes{
    QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC"),
    QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")};

} // namespace

void installCjkFonts()
{
    QFont::insertSubstitutions(QString::fromUtf8(kSongFace), kSongSubstitutes);

    // Every other text (menus, the exception box): the platform's face
    // first, then the Song face for the Han characters, as on the desktop
    // of the design, whose menus were in 宋体 too. One Chinese font file
    // is loaded, not two.
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    families << QString::fromUtf8(kSongFace);
    for (const QString& face : kSongSubstitutes)
        if (!families.contains(face))
            families << face;
    font.setFamilies(families);
    QApplication::setFont(font);
}

QFont songFont(int pixelSize, bool bold)
{
    QFont font;
    // 宋体 first; the list keeps the Simplified Chinese forms even where the
    // substitution table is not consulted.
    QStringList families{QString::fromUtf8(kSongFace)};
    families << kSongSubstitutes;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace tester
