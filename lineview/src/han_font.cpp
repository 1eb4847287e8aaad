// SPDX-License-Identifier: MIT
#include "han_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace lineview {

QString simplifiedChineseFamily()
{
    QString family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (!pattern)
        return family;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* name = nullptr;
        FcLangSet* langs = nullptr;
        // Only a face that really covers Simplified Chinese will do.
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
            FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("zh-cn")) == FcLangEqual)
            family = QString::fromUtf8(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

QFont withSimplifiedChineseHan(const QFont& base)
{
    const QString han = simplifiedChineseFamily();
    // The face the default family resolves to ("Sans Serif" is only an
    // alias, and an alias in a family list hands everything to the next).
    const QString own = QFontInfo(base).family();
    if (han.isEmpty() || own == han)
        return base;
    QFont font = base;
    const bool ownHasHan =
        QFontDatabase::writingSystems(own).contains(QFontDatabase::SimplifiedChinese);
    font.setFamilies(ownHasHan ? QStringList{han, own} : QStringList{own, han});
    return font;
}

} // namespace lineview
