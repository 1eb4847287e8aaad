// SPDX-License-Identifier: MIT
// Chinese texts of Test: the face "宋体" of the windows resolves to a
// Song (serif) CJK face, and Han characters take their Simplified Chinese
// forms under every locale (Qt's fallback picks the Japanese forms under
// en_US or C).
#pragma once

#include <QFont>

namespace tester {

// The face name the windows ask for.
inline constexpr const char* kSongFace = "宋体";

// Call once after the application object exists, before any window.
void installCjkFonts();

// "宋体" at a pixel height. 宋体 has no internal leading, so its cell height
// equals its character height: a cell height of 12 px is pixel size 12.
QFont songFont(int pixelSize, bool bold = false);

} // namespace tester
