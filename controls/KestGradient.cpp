/*
 * Resolves two colours and paints a gradient between them. Equal colours get a single solid fill.
 * Otherwise DrawBandedGradient splits the rectangle into at most 256 bands. GradientBandColor
 * picks each band's colour channel by channel along a linear, cosine or sine curve. Band edges
 * come from MulDiv, so the bands together cover the rectangle's extent exactly.
 */
#include "controls/KestGradient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Caps the band count. A rectangle wider than 256 pixels gets 256 bands; a narrower one gets one
// band per pixel.
constexpr int MaxBands = 256;

// Nearest integer, ties to even, independent of the floating-point rounding mode.
int RoundHalfEven(double value) {
    // Example: 2.5 has lower 2 (even) and stays 2. 3.5 has lower 3 (odd) and becomes 4. -0.5 has
    // lower -1 (odd) and becomes 0.
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0))
        result = lower + 1.0;
    return static_cast<int>(result);
}

// Returns the curve's weight in thousandths. The angle runs from 0 toward pi/2 across the steps,
// so for gtRound1 the weight starts at 1000 and falls, and for the other types it starts at 0 and
// rises.
int CurveWeight(TGradientType type, int band, int steps) {
    const double angle = ((band * std::numbers::pi) / 2) / steps;
    return RoundHalfEven((type == gtRound1 ? std::cos(angle) : std::sin(angle)) * 1000);
}

// Linear example: from 0 to 255 over 256 steps, band 128 gives MulDiv(128, 255, 255) = 128. With a
// single step the linear case keeps `from`. For gtRound1, band 0 has weight 1000 and so also
// yields `from`.
int BandChannel(int from, int to, TGradientType type, int band, int steps) {
    int value = from;
    switch (type) {
    case gtLinear:
        if (steps > 1)
            value = from + MulDiv(band, to - from, steps - 1);
        break;
    case gtRound1:
        value = to - MulDiv(CurveWeight(type, band, steps), to - from, 1000);
        break;
    case gtRound2:
        value = from + MulDiv(CurveWeight(type, band, steps), to - from, 1000);
        break;
    }
    return value & 0xFF;
}

// Turns exclusive right and bottom edges into QRect's width and height form.
QRect FromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

TColor GradientBandColor(TColor startRgb, TColor endRgb, TGradientType type, int band, int steps) {
    return RGB(BandChannel(GetRValue(startRgb), GetRValue(endRgb), type, band, steps),
               BandChannel(GetGValue(startRgb), GetGValue(endRgb), type, band, steps),
               BandChannel(GetBValue(startRgb), GetBValue(endRgb), type, band, steps));
}

void FillSolid(QPainter& painter, const QRect& rect, TColor color) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The fill is made with the painter's background brush, which is then put back as the header
    // promises.
    const QBrush savedBackground = painter.background();
    painter.setBackground(ToQColor(color, PaletteFor(painter.device())));
    painter.fillRect(rect, painter.background());
    painter.setBackground(savedBackground);
}

void DrawBandedGradient(QPainter& painter, const QRect& rect, TColor startRgb, TColor endRgb,
                        TGradientOrientation orientation, TGradientType type) {
    const int left = rect.x();
    const int top = rect.y();
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    const bool vertical = orientation == goVertical;
    // For vertical bands the colour runs across the width, so the band count follows the width
    // rather than the height.
    const int extent = vertical ? right - left : bottom - top;
    const int steps = std::min(extent, MaxBands);
    if (steps <= 0)
        return;

    int bandLeft = left, bandTop = top, bandRight = right, bandBottom = bottom;
    for (int i = 0; i < steps; ++i) {
        // The far edge is computed from the band number, not accumulated, so rounding never
        // drifts. Example: extent 300 in 256 steps puts band 0's edge at 1, band 1's at 2, and
        // band 255's at exactly 300.
        const int farEdge = MulDiv(i + 1, extent, steps);
        if (vertical)
            bandRight = left + farEdge;
        else
            bandBottom = top + farEdge;
        // A band that rounded to zero pixels is skipped rather than painted.
        if (bandRight > bandLeft && bandBottom > bandTop) {
            const TColor c = GradientBandColor(startRgb, endRgb, type, i, steps);
            painter.fillRect(FromEdges(bandLeft, bandTop, bandRight, bandBottom),
                             QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
        if (vertical) {
            bandLeft = bandRight;
            if (bandLeft >= right)
                break;
        } else {
            bandTop = bandBottom;
            if (bandTop >= bottom)
                break;
        }
    }
}

void DrawGradient(QPainter& painter, const QRect& rect, TColor startColor, TColor endColor,
                  TGradientOrientation orientation, TGradientType type) {
    const QPalette palette = PaletteFor(painter.device());
    const TColor startRgb = ColorToRGB(startColor, palette);
    const TColor endRgb = ColorToRGB(endColor, palette);
    // Colours are compared after resolution, so two different system colours that resolve to the
    // same RGB also take the one-fill path.
    if (startRgb == endRgb) {
        FillSolid(painter, rect, startRgb);
        return;
    }
    DrawBandedGradient(painter, rect, startRgb, endRgb, orientation, type);
}
