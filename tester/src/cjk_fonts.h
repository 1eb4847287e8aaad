// SPDX-License-Identifier: MIT
// Chinese texts of Test: the face "宋体" of the windows resolves to a
// Song (serif) CJK face, and Han characters take their Simplified Chinese
// forms under every locale (Qt's fallback picks the Japanese forms under
// en_US or C).
//
// Where that face is the one Test's subset was cut from at build time (the
// glyphs of Test's own texts, built into the program under a family name of
// its own), the fonts ask for the subset first and the installed face
// behind it: Test's texts are drawn from a few kilobytes of the program,
// and the installed face's file is opened only for a character the subset
// lacks. Anywhere else the installed face is used alone.
#pragma once

#include <QFont>

namespace tester {

// The face name the windows ask for.
inline constexpr const char* kSongFace = "宋体";

// The versions (fontconfig's fontversion) of a Song face's regular and bold
// styles; 0 where a style is not there.
struct SongStyles {
    int regular = 0;
    int bold = 0;
};

// Which of the built-in subsets are registered, and whether bold texts ask
// for the subset.
struct SongSubsetUse {
    bool regular = false;
    bool bold = false;      // the bold subset registered
    bool boldTexts = false; // bold texts ask for the subset
    bool operator==(const SongSubsetUse&) const = default;
};

// The choice, from whether the face Test resolves to is the subset's source
// family, the styles the subsets were cut from and the installed ones. Only
// a style of the very version the subset was cut from is stood in for. With
// no installed bold, Qt emboldens the regular face, the subset's as the
// installed one's; with an installed bold, bold texts ask for the subset
// only if it has that bold.
SongSubsetUse chooseSongSubset(bool sourceResolved, SongStyles built, SongStyles installed);

// Registers the built-in subsets with Qt's font database, as
// chooseSongSubset decides for this machine: once, from any thread, after
// the application object exists (FontLoader's thread does it, about a
// millisecond of fontconfig reading each face, before it fills the
// database). A second call waits for the first to end; installCjkFonts
// calls it, so that the fonts it resolves know the choice.
void registerSongSubset();

// Call once after the application object exists, before any window.
void installCjkFonts();

// "宋体" at a pixel height. 宋体 has no internal leading, so its cell height
// equals its character height: a cell height of 12 px is pixel size 12.
QFont songFont(int pixelSize, bool bold = false);

// The family name of the built-in subset, or an empty text when none is
// registered.
QString songSubsetFamily();

// The bytes of the built-in subset of a style (regular or bold), pages of
// the program itself; empty when the build has none.
QByteArray songSubsetData(bool bold);

} // namespace tester
