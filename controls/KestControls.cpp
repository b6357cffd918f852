#include "controls/KestControls.h"

#include <algorithm>

namespace {

int BlendChannel(int a, int b, int percent) {
    // Percentages outside 0..100 saturate rather than wrap around.
    return std::clamp(MulDiv(a, percent, 100) + MulDiv(b, 100 - percent, 100), 0, 255);
}

} // namespace

TColor BlendColors(TColor colorA, TColor colorB, int percent) {
    const TColor a = ColorToRGB(colorA);
    const TColor b = ColorToRGB(colorB);
    // Every display we target is true-colour, so the blend is its own nearest colour.
    return RGB(BlendChannel(GetRValue(a), GetRValue(b), percent),
               BlendChannel(GetGValue(a), GetGValue(b), percent),
               BlendChannel(GetBValue(a), GetBValue(b), percent));
}
