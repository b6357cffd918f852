#pragma once

#include "display/ColorScheme.h"

#include <cstdint>

// The pixel distances every position and size of the diagram is computed from, scaled for
// the screen's pixel density. Boxes read them when they are created.
struct TLayoutMetrics {
    std::int32_t HwBoxHeight;
    std::int32_t ClientBoxHeight;
    std::int32_t HwBoxWidth;
    std::int32_t ClientBoxWidth;
    std::int32_t IconTop;
    std::int32_t HwStubLength;
    std::int32_t HwClientGap;
    std::int32_t ClientGap;
    std::int32_t HwTopOffset;
    std::int32_t BaseLineOffset;
    std::int32_t NetBoxOffset;
    std::int32_t NetBoxHeight;
    std::int32_t NetBoxWidth;
    std::int32_t LineWidth;
    std::int32_t Margin;
    std::int32_t RowGap;
    std::int32_t InfoRowHeight;
    std::int32_t NameLabelHeight;
    std::int32_t NetNameWidth;
    std::int32_t ParamLabelWidth;
};

// The values at 96 dpi (LineWidth outside the Dark style).
TLayoutMetrics BaseLayoutMetrics(TUIStyle style);

// The metrics scaled by pixelsPerInch / baseDpi with MulDiv rounding. Connector bars are
// thinner in the Dark style.
TLayoutMetrics ScaledLayoutMetrics(int pixelsPerInch, int baseDpi, TUIStyle style);

// The one record the builder and every box take their geometry from; valid at 96 dpi in
// the Modern style until the first ComputeLayoutMetrics.
extern TLayoutMetrics LayoutMetrics;

// Refills LayoutMetrics; called each time a visual style is applied, after the new style
// has been stored. Boxes already on screen keep their geometry.
void ComputeLayoutMetrics(int pixelsPerInch, int baseDpi, TUIStyle style);
