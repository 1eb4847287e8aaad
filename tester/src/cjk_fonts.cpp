// SPDX-License-Identifier: MIT
#include "cjk_fonts.h"

#include "song_subset_build.h"

#include <QApplication>
#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <mutex>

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

// fontconfig's weights of the two styles Test draws in.
constexpr int kFcRegular = FC_WEIGHT_REGULAR;
constexpr int kFcBold = FC_WEIGHT_BOLD;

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

QStringList songRequest()
{
    QStringList all{QString::fromUtf8(kSongFace)};
    all << kSongSubstitutes;
    return all;
}

// The installed styles of a family, straight from fontconfig (Qt's font
// database may not be filled yet).
SongStyles installedStyles(const QString& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_FONTVERSION, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return {};
    SongStyles styles;
    for (int i = 0; i < set->nfont; ++i) {
        int weight = 0;
        int version = 0;
        if (FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight) != FcResultMatch ||
            FcPatternGetInteger(set->fonts[i], FC_FONTVERSION, 0, &version) != FcResultMatch)
            continue;
        // A family may hold a style twice (two copies of a file): a second
        // version of it makes it no source of the subset.
        int* style = weight == kFcRegular ? &styles.regular
                     : weight == kFcBold  ? &styles.bold
                                          : nullptr;
        if (style)
            *style = *style == 0 || *style == version ? version : -1;
    }
    FcFontSetDestroy(set);
    return styles;
}

// The installed styles of the subset's source family where it is the face
// Test resolves 宋体 to, else none: where no face of the request ahead of
// it is installed.
SongStyles sourceStyles()
{
    const QString source = QString::fromUtf8(song_subset_build::kSourceFamily);
    for (const QString& face : songRequest()) {
        const SongStyles styles = installedStyles(face);
        if (face.compare(source, Qt::CaseInsensitive) == 0)
            return styles;
        if (styles.regular != 0 || styles.bold != 0)
            return {};
    }
    return {};
}

// Written once, inside registerSongSubset's call_once, read after it.
SongSubsetUse& subsetUse()
{
    static SongSubsetUse use;
    return use;
}

// The families a Song-face font asks for. Resolved once: the installed face
// that Qt's fallback through the substitutes would reach, alone, or behind
// the built-in subset when that face is the subset's source. A font of
// one family makes Qt look up its fallback faces (a fontconfig sort of every
// installed font, per script) only when a character is missing from it,
// and skips the miss on 宋体 and each absent substitute, per script and size.
// With none of them installed, the whole list, for Qt's own fallback.
const QStringList& songFamilies(bool bold)
{
    static const QString face = firstInstalled(songRequest());
    static const auto families = [](bool withSubset) {
        if (face.isEmpty())
            return songRequest();
        if (withSubset &&
            face.compare(QLatin1String(song_subset_build::kSourceFamily), Qt::CaseInsensitive) == 0)
            return QStringList{QString::fromUtf8(song_subset_build::kSubsetFamily), face};
        return QStringList{face};
    };
    static const QStringList regular = families(subsetUse().regular);
    static const QStringList emboldened = families(subsetUse().boldTexts);
    return bold ? emboldened : regular;
}

} // namespace

SongSubsetUse chooseSongSubset(bool sourceResolved, SongStyles built, SongStyles installed)
{
    SongSubsetUse use;
    if (!sourceResolved || built.regular == 0 || installed.regular != built.regular)
        return use;
    use.regular = true;
    if (installed.bold == 0) {
        use.boldTexts = true;
    } else if (built.bold != 0 && installed.bold == built.bold) {
        use.bold = true;
        use.boldTexts = true;
    }
    return use;
}

QByteArray songSubsetData(bool bold)
{
#if TESTER_SONG_SUBSET
    const QResource resource(bold ? QStringLiteral(":/tester/fonts/song-bold.otf")
                                  : QStringLiteral(":/tester/fonts/song-regular.otf"));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    // The program's own pages, not a copy: the font database keeps the
    // array and FreeType reads the face from it.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                   static_cast<qsizetype>(resource.size()));
#else
    Q_UNUSED(bold);
    return {};
#endif
}

namespace {

void registerOnce()
{
    if (!TESTER_SONG_SUBSET)
        return;
    const SongStyles built{song_subset_build::kRegularVersion, song_subset_build::kBoldVersion};
    const SongStyles installed = sourceStyles();
    SongSubsetUse use = chooseSongSubset(installed.regular != 0, built, installed);
    if (use.regular && QFontDatabase::addApplicationFontFromData(songSubsetData(false)) < 0)
        use = {};
    if (use.bold && QFontDatabase::addApplicationFontFromData(songSubsetData(true)) < 0)
        use.bold = use.boldTexts = false;
    subsetUse() = use;
}

} // namespace

void registerSongSubset()
{
    static std::once_flag once;
    std::call_once(once, registerOnce);
}

QString songSubsetFamily()
{
    return subsetUse().regular ? QString::fromUtf8(song_subset_build::kSubsetFamily) : QString();
}

void installCjkFonts()
{
    registerSongSubset();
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
    for (const QString& face : songFamilies(false))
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
    font.setFamilies(songFamilies(bold));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace tester
