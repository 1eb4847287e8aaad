// SPDX-License-Identifier: MIT
// The standard colours of Test's windows (button face, menu, scroll bar),
// fixed, so that the look does not depend on the Qt style.
#pragma once

#include <QColor>

namespace tester::colours {

inline const QColor buttonFace{240, 240, 240};
inline const QColor menu{240, 240, 240};
inline const QColor scrollBar{200, 200, 200};
inline const QColor window{255, 255, 255};
inline const QColor windowText{0, 0, 0};
inline const QColor highlight3d{255, 255, 255}; // lit edge of a bevel
inline const QColor light3d{227, 227, 227};
inline const QColor shadow3d{160, 160, 160}; // shaded edge of a bevel
inline const QColor darkShadow3d{105, 105, 105};
inline const QColor navy{0, 0, 128};
inline const QColor blue{0, 0, 255};
inline const QColor red{255, 0, 0};

} // namespace tester::colours
