/*
 * Provides the diagram's base pixel distances and scales each of the twenty by the ratio of the
 * screen's density to a base density; ComputeLayoutMetrics stores the result in the global record.
 */
#include "display/LayoutMetrics.h"

#include "controls/KestColor.h"

TLayoutMetrics BaseLayoutMetrics(TUIStyle style) {
    return TLayoutMetrics{
        .HwBoxHeight = 130,
        .ClientBoxHeight = 66,
        .HwBoxWidth = 190,
        .ClientBoxWidth = 190,
        .IconTop = 3,
        .HwStubLength = 15,
        .HwClientGap = 30,
        .ClientGap = 15,
        .HwTopOffset = 15,
        .BaseLineOffset = 85,
        .NetBoxOffset = 5,
        .NetBoxHeight = 25,
        .NetBoxWidth = 370,
        .LineWidth = style == uisDark ? 4 : 6,
        .Margin = 10,
        .RowGap = 30,
        .InfoRowHeight = 15,
        .NameLabelHeight = 22,
        .NetNameWidth = 112,
        .ParamLabelWidth = 84,
    };
}

TLayoutMetrics ScaledLayoutMetrics(int pixelsPerInch, int baseDpi, TUIStyle style) {
    TLayoutMetrics m = BaseLayoutMetrics(style);
    // Each field goes through MulDiv, which avoids intermediate overflow: a 130-pixel box height
    // at 144 dpi over 96 becomes 195, and the Dark line width of 4 becomes 6.
    for (std::int32_t* field :
         {&m.HwBoxHeight,   &m.ClientBoxHeight, &m.HwBoxWidth,   &m.ClientBoxWidth,
          &m.IconTop,       &m.HwStubLength,    &m.HwClientGap,  &m.ClientGap,
          &m.HwTopOffset,   &m.BaseLineOffset,  &m.NetBoxOffset, &m.NetBoxHeight,
          &m.NetBoxWidth,   &m.LineWidth,       &m.Margin,       &m.RowGap,
          &m.InfoRowHeight, &m.NameLabelHeight, &m.NetNameWidth, &m.ParamLabelWidth})
        *field = MulDiv(*field, pixelsPerInch, baseDpi);
    return m;
}

TLayoutMetrics LayoutMetrics = BaseLayoutMetrics(uisModern);

void ComputeLayoutMetrics(int pixelsPerInch, int baseDpi, TUIStyle style) {
    LayoutMetrics = ScaledLayoutMetrics(pixelsPerInch, baseDpi, style);
}
