// SPDX-License-Identifier: MIT
// Form layouts are given in twips (1/1440 inch). At 96 dots per inch 15
// twips make one pixel; Qt's logical pixels are 96-dpi pixels that it
// scales with the screen, so the form converts at 15 twips a pixel.
#pragma once

namespace lineview {

constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

} // namespace lineview
