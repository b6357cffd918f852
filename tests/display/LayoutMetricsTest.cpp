/*
 * Checks that ComputeLayoutMetrics fills the global LayoutMetrics record with each base value
 * scaled by the ratio of the screen density to 96 dpi, with halves rounded away from zero. Of the
 * styles tested, only the dark one changes a value, the line width: 4 instead of 6 at 96 dpi.
 * Fields flattens the record in declaration order, so one comparison covers all twenty values.
 */
#include "display/LayoutMetrics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Fields(const TLayoutMetrics& m) {
    return {m.HwBoxHeight,   m.ClientBoxHeight, m.HwBoxWidth,   m.ClientBoxWidth,
            m.IconTop,       m.HwStubLength,    m.HwClientGap,  m.ClientGap,
            m.HwTopOffset,   m.BaseLineOffset,  m.NetBoxOffset, m.NetBoxHeight,
            m.NetBoxWidth,   m.LineWidth,       m.Margin,       m.RowGap,
            m.InfoRowHeight, m.NameLabelHeight, m.NetNameWidth, m.ParamLabelWidth};
}

struct MetricsCase {
    int dpi;
    TUIStyle style;
    std::vector<int> expected;
};

void PrintTo(const MetricsCase& c, std::ostream* os) {
    *os << c.dpi << " dpi, style " << c.style;
}

class LayoutMetricsTest : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(LayoutMetricsTest, EveryFieldScalesWithHalvesAwayFromZero) {
    const MetricsCase& c = GetParam();
    // At 144 dpi the factor is 1.5, so 130 becomes 195 and 85 * 1.5 = 127.5 becomes 128; at 120
    // dpi 6 * 1.25 = 7.5 becomes 8.
    ComputeLayoutMetrics(c.dpi, 96, c.style);
    EXPECT_EQ(Fields(LayoutMetrics), c.expected);
    // The record is global, so each case puts the base values back for the tests that follow, such
    // as the defaults test below.
    LayoutMetrics = BaseLayoutMetrics(uisModern);
}

const std::vector<int> k96 = {130, 66, 190, 190, 3,  15, 30, 15, 15,  85,
                              5,   25, 370, 6,   10, 30, 15, 22, 112, 84};
const std::vector<int> k144 = {195, 99, 285, 285, 5,  23, 45, 23, 23,  128,
                               8,   38, 555, 9,   15, 45, 23, 33, 168, 126};

std::vector<int> WithLineWidth(std::vector<int> fields, int lineWidth) {
    // Index 13 is LineWidth in the order that Fields uses.
    fields[13] = lineWidth;
    return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Densities, LayoutMetricsTest,
    ::testing::Values(MetricsCase{96, uisModern, k96}, MetricsCase{96, uisLight, k96},
                      MetricsCase{96, uisDark, WithLineWidth(k96, 4)},
                      MetricsCase{144, uisModern, k144},
                      MetricsCase{144, uisDark, WithLineWidth(k144, 6)},
                      MetricsCase{120, uisModern, {163, 83, 238, 238, 4,  19, 38, 19, 19,  106,
                                                   6,   31, 463, 8,   13, 38, 19, 28, 140, 105}}));

TEST(LayoutMetricsDefaults, TheRecordStartsAtTheBaseValues) {
    EXPECT_EQ(Fields(LayoutMetrics), k96);
    // Twenty 32-bit fields with no padding: adding a field to the record breaks this assertion
    // until Fields lists the new field too.
    static_assert(sizeof(TLayoutMetrics) == 20 * sizeof(std::int32_t));
}

} // namespace
