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

// Qt's fontconfig database lists the generic names as families of no font
// file: a request for one never gives a face of its own, Qt goes on to the
// next family of the request.
const QStringList kGenericNames{QStringLiteral("Serif"), QStringLiteral("Sans Serif"),
                                QStringLiteral("Monospace")};

// The first of `faces` that the font database holds as a face, by its own
// name (as Qt's matching compares them), or an empty text.
QString firstInstalled(const QStringList& faces)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& face : faces) {
        if (kGenericNames.contains(face, Qt::CaseInsensitive))
            continue;
        for (const QString& family : installed)
            if (family.compare(face, Qt::CaseInsensitive) == 0)
                return family;
    }
    return {};
}

// The families a Song-face font asks for. Resolved once: the installed face
// that Qt's fallback through the substitutes would reach, alone. A font of
// one family makes Qt look up its fallback faces (a fontconfig sort of every
// installed font, per script) only when a character is missing from it,
// and skips the miss on 宋体 and each absent substitute, per script and size.
// With none of them installed, the whole list, for Qt's own fallback.
const QStringList& songFamilies()
{
    static const QStringList families = [] {
        QStringList all{QString::fromUtf8(kSongFace)};
        all << kSongSubstitutes;
        const QString face = firstInstalled(all);
        return face.isEmpty() ? all : QStringList{face};
    }();
    return families;
}

} // namespace

void installCjkFonts()
{
    QFont::insertSubstitutions(QString::fromUtf8(kSongFace), kSongSubstitutes);

    // Every other text (menus, the exception box): the platform's face
    // first, then the Song face for the Han characters, as on the desktop
    // of the design, whose menus were in 宋体 too. One Chinese font file
    // is loaded, not two. A platform face that gives no face of its own (a
    // generic name such as "Sans Serif", as under a bare X server) leaves
    // everything to the Song face, which then stands alone in the list.
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    QStringList list;
    const QString platformFace = firstInstalled({families.first()});
    if (!platformFace.isEmpty())
        list << platformFace;
    for (const QString& face : songFamilies())
        if (!list.contains(face))
            list << face;
    font.setFamilies(list);
    QApplication::setFont(font);
}

QFont songFont(int pixelSize, bool bold)
{
    QFont font;
    // The resolved face, whose Han characters take their Simplified Chinese
    // forms whatever the locale.
    font.setFamilies(songFamilies());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace tester
