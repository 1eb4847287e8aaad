// SPDX-License-Identifier: MIT
// The face of Test's message list, so that the list here lays its lines out
// as LBMsg does (Song CJK face, 12 px; Qt falls back when it is missing).
#pragma once

#include <QFont>
#include <QString>

namespace tester::bench {

inline QFont lbMsgFont()
{
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPixelSize(12);
    return font;
}

} // namespace tester::bench
