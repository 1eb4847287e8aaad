// SPDX-License-Identifier: MIT
// The platform's default font, with Han characters drawn in their
// Simplified Chinese forms under every locale: left alone, the font fallback
// picks the CJK face of the locale's language (Japanese forms under en_US
// or C), but the form's texts are Simplified Chinese.
#pragma once

#include <QFont>
#include <QString>

namespace lineview {

// The family fontconfig prefers for Simplified Chinese sans-serif text, or
// an empty string when there is none.
QString simplifiedChineseFamily();

// `base` with the Simplified Chinese family behind its own family, so Latin
// text keeps the default face and Han text takes the Simplified Chinese one.
// When the default face itself carries Han glyphs of another region, the
// Simplified Chinese face goes first.
QFont withSimplifiedChineseHan(const QFont& base);

} // namespace lineview
