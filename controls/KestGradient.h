#pragma once

// Two-colour gradients, painted band by band so the output is the same on
// every platform and every size costs at most 256 solid fills.

#include <cstdint>

#include <QPainter>
#include <QRect>

#include "controls/KestColor.h"

// As an argument of DrawGradient: the direction of the bands. goHorizontal
// paints horizontal bands (colour runs top to bottom), goVertical paints
// vertical bands (colour runs left to right).
enum TGradientOrientation : std::uint8_t { goHorizontal = 0, goVertical = 1 };

// gtLinear: even run; gtRound1: cosine curve (slow start, fast end);
// gtRound2: sine curve (fast start, slow end).
enum TGradientType : std::uint8_t { gtLinear = 0, gtRound1 = 1, gtRound2 = 2 };

// The rectangle's right and bottom edges are exclusive, as QRect's width and
// height have it; an empty or inverted rectangle paints nothing. System colours
// resolve through the palette of the widget being painted.
void DrawGradient(QPainter& painter, const QRect& rect, TColor startColor, TColor endColor,
                  TGradientOrientation orientation, TGradientType type);

// The banded rule itself, for colours already resolved to RGB.
void DrawBandedGradient(QPainter& painter, const QRect& rect, TColor startRgb, TColor endRgb,
                        TGradientOrientation orientation, TGradientType type);

// Paints the rectangle opaquely in one colour; the painter's background is left
// as it was.
void FillSolid(QPainter& painter, const QRect& rect, TColor color);

// The colour of band `band` out of `steps` (explicit RGB in, explicit RGB out).
TColor GradientBandColor(TColor startRgb, TColor endRgb, TGradientType type, int band, int steps);
