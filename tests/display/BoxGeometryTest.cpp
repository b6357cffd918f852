/*
 * Checks the pixel geometry of hardware, client and net boxes and their connector bars at 96 and
 * 144 dpi, in the Modern and Dark styles. Each parameterised fixture computes the global
 * LayoutMetrics for its density before a test builds boxes. Afterwards it restores the 96 dpi
 * Modern metrics so later tests start from them. Expected rectangles come from tables. Some tests
 * also grab the area's pixels to see which widget paints on top where two overlap.
 */
#include "FakeDisplayHost.h"

#include "display/Connector.h"
#include "display/DisplayImage.h"
#include "display/DisplayLabel.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

struct Density {
    int dpi;
    TUIStyle style;
};

// Expected geometry per density and style, worked out from the layout rules.
struct BoxGeometryCase {
    Density density;
    QRect hwBox, hwHBar, hwVBar; // hardware box for row top 0, left 10
    QRect clientBox, clientBar;  // client box at (100, 50)
    QRect name, param1, value1;  // client box labels
    int row2Top;
};

// Lets gtest name a failing parameter by its density and style instead of dumping its bytes.
void PrintTo(const BoxGeometryCase& c, std::ostream* os) {
    *os << c.density.dpi << " dpi, style " << c.density.style;
}

class BoxGeometryTest : public ::testing::TestWithParam<BoxGeometryCase> {
protected:
    // m_host is built before this body runs, so only boxes made inside a test use the metrics for
    // this density.
    BoxGeometryTest() : m_host(GetParam().density.style) {
        ComputeLayoutMetrics(GetParam().density.dpi, 96, GetParam().density.style);
    }
    // LayoutMetrics is global state; without this reset the next test would inherit this density.
    ~BoxGeometryTest() override { LayoutMetrics = BaseLayoutMetrics(uisModern); }

    TFakeDisplayHost m_host;
};

TEST_P(BoxGeometryTest, HardwareBoxAndItsBarsReachTheBaseLine) {
    const BoxGeometryCase& c = GetParam();
    // The box uses row top 0 plus HwTopOffset, and left 10. At 96 dpi Modern the vertical bar runs
    // from y 70 for 16 pixels to 86, so BaseLineOffset is 85 there. The horizontal bar starts at x
    // 199, the box's right border column, and ends at 215 where the vertical bar ends.
    TLINHardwareDisplay hw(m_host, 7, 0 + LayoutMetrics.HwTopOffset, 10);
    EXPECT_EQ(hw.geometry(), c.hwBox);
    EXPECT_EQ(hw.HConnector()->geometry(), c.hwHBar);
    EXPECT_EQ(hw.VConnector()->geometry(), c.hwVBar);
    // The vertical bar ends a pixel below the top of the base line at row top + offset.
    EXPECT_EQ(hw.VConnector()->y() + hw.VConnector()->height(), LayoutMetrics.BaseLineOffset + 1);
    // daLeft makes a selection highlight start at the box end of the horizontal bar. That bar has
    // no left shadow where it meets the box, and the vertical bar shades only its sides.
    EXPECT_EQ(hw.HConnector()->DisplayAlignment(), daLeft);
    EXPECT_EQ(hw.HConnector()->Shadows(), shRight | shTop | shBottom);
    EXPECT_EQ(hw.VConnector()->Shadows(), shLeft | shRight);
}

TEST_P(BoxGeometryTest, HardwareRowsFollowOneAnother) {
    TLINHardwareDisplay hw(m_host, 7, LayoutMetrics.HwTopOffset, 10);
    const TDisplayLabel* name = hw.NameLabel();
    // Rows start two pixels under the name label, and each following row is InfoRowHeight + 1
    // lower. Parameter labels sit at x 14, four pixels inside the box's left edge at 10.
    int expectedTop = name->y() + name->height() + 2;
    for (int row = 1; row <= TBaseDisplay::RowCount; ++row) {
        ASSERT_NE(hw.ParamLabel(row), nullptr) << row;
        EXPECT_EQ(
            hw.ParamLabel(row)->geometry(),
            QRect(14, expectedTop, LayoutMetrics.ParamLabelWidth, LayoutMetrics.InfoRowHeight))
            << "row " << row;
        EXPECT_EQ(hw.ValueLabel(row)->y(), expectedTop);
        // The value label's exclusive right end equals the border column, 10 + width - 1, so it
        // stops just inside the border.
        EXPECT_EQ(hw.ValueLabel(row)->x() + hw.ValueLabel(row)->width(), 10 + hw.width() - 1);
        EXPECT_EQ(hw.ParamLabel(row)->Alignment(), Qt::AlignRight);
        expectedTop += LayoutMetrics.InfoRowHeight + 1;
    }
    EXPECT_LE(expectedTop, hw.y() + hw.height()) << "six rows fit in the box";
}

TEST_P(BoxGeometryTest, ClientBoxLabelsAndBar) {
    const BoxGeometryCase& c = GetParam();
    TLINClientDisplay client(m_host, 1, 0, 50, 100);
    EXPECT_EQ(client.geometry(), c.clientBox);
    EXPECT_EQ(client.Connector()->geometry(), c.clientBar);
    // The icon sits five pixels in from the box's left edge at 100.
    EXPECT_EQ(client.Image()->geometry(),
              QRect(105, 50 + LayoutMetrics.IconTop, 16, LayoutMetrics.NameLabelHeight))
        << "the icon takes the name line's height";
    EXPECT_EQ(client.NameLabel()->geometry(), c.name);
    EXPECT_EQ(client.ParamLabel(1)->geometry(), c.param1);
    EXPECT_EQ(client.ValueLabel(1)->geometry(), c.value1);
    // At 96 dpi the parameter label covers x 104 to 187, and the value runs from 189 up to 289,
    // which is 100 + 190 - 1. Row 2 starts at 77 + 15 + 1 = 93, and at 144 dpi at 90 + 23 + 1 =
    // 114.
    EXPECT_EQ(client.ParamLabel(2)->y(), c.row2Top);
    EXPECT_EQ(client.NameLabel()->font().pointSizeF(),
              m_host.DiagramArea()->font().pointSizeF() + 2);
}

TEST_P(BoxGeometryTest, PartsStackInCreationOrderOnTheArea) {
    // The client's bar overlaps the box's bottom border; outside Dark the hardware's bar
    // overlaps its right border. Pixels of the area show which element lies on top.
    TLINHardwareDisplay hw(m_host, 7, LayoutMetrics.HwTopOffset, 10);
    // Placed well away from the hardware box so that the two boxes do not overlap.
    TLINClientDisplay client(m_host, 1, 0, 300, 400);
    const QImage image = m_host.m_area.grab().toImage();
    auto at = [&](int x, int y) { return image.pixelColor(x, y); };
    auto color = [&](TElementType e) { return TFakeDisplayHost::Q(m_host.GetColor(e)); };

    const QRect bar = client.Connector()->geometry();
    // This pixel lies midway along the bar on the box's bottom row; finding the bar's colour there
    // shows the bar is painted over the border.
    EXPECT_EQ(at(bar.x() + bar.width() / 2, client.y() + client.height() - 1),
              color(etConnectorBody));
    EXPECT_EQ(at(client.x(), client.y() + 40), color(etBoxBorder)) << "left border";
    EXPECT_EQ(at(client.x() + 2, client.y() + 60), color(etBox)) << "fill";

    const int rightBorder = hw.x() + hw.width() - 1;
    const int midBar = hw.HConnector()->y() + hw.HConnector()->height() / 2;
    // In Dark the horizontal bar starts one pixel right of the border (x 200 against 199 at 96
    // dpi), so the border stays visible.
    EXPECT_EQ(at(rightBorder, midBar),
              color(GetParam().density.style == uisDark ? etBoxBorder : etConnectorBody));
}

// The 144 dpi client box is the 96 dpi one scaled by 1.5, so 190 x 66 becomes 285 x 99.
const QRect kClient96(100, 50, 190, 66);
const QRect kClient144(100, 50, 285, 99);

// Client bar at 96 dpi: x 195 = 100 + 190 / 2, and y 115 = 50 + 66 - 1, the box's bottom row. At
// 144 dpi x = 100 + 285 / 2 = 242 after truncation, and y = 148.
INSTANTIATE_TEST_SUITE_P(DensitiesAndStyles, BoxGeometryTest,
                         ::testing::Values(BoxGeometryCase{{96, uisModern},
                                                           QRect(10, 0, 190, 130),
                                                           QRect(199, 65, 16, 6),
                                                           QRect(209, 70, 6, 16),
                                                           kClient96,
                                                           QRect(195, 115, 6, 21),
                                                           QRect(125, 53, 161, 22),
                                                           QRect(104, 77, 84, 15),
                                                           QRect(189, 77, 100, 15),
                                                           93},
                                           BoxGeometryCase{{96, uisDark},
                                                           QRect(10, 0, 190, 130),
                                                           QRect(200, 65, 15, 4),
                                                           QRect(211, 68, 4, 18),
                                                           kClient96,
                                                           QRect(195, 115, 4, 21),
                                                           QRect(125, 53, 161, 22),
                                                           QRect(104, 77, 84, 15),
                                                           QRect(189, 77, 100, 15),
                                                           93},
                                           BoxGeometryCase{{144, uisModern},
                                                           QRect(10, 0, 285, 195),
                                                           QRect(294, 97, 24, 9),
                                                           QRect(309, 105, 9, 24),
                                                           kClient144,
                                                           QRect(242, 148, 9, 31),
                                                           QRect(125, 55, 256, 33),
                                                           QRect(104, 90, 126, 23),
                                                           QRect(231, 90, 153, 23),
                                                           114},
                                           BoxGeometryCase{{144, uisDark},
                                                           QRect(10, 0, 285, 195),
                                                           QRect(295, 97, 23, 6),
                                                           QRect(312, 102, 6, 27),
                                                           kClient144,
                                                           QRect(242, 148, 6, 31),
                                                           QRect(125, 55, 256, 33),
                                                           QRect(104, 90, 126, 23),
                                                           QRect(231, 90, 153, 23),
                                                           114}));

struct NetCase {
    int dpi;
    int baseLineLeft, baseLineLen;
    QRect netBox, baseLine;
    const char* what;
};

void PrintTo(const NetCase& c, std::ostream* os) {
    *os << c.dpi << " dpi, " << c.what;
}

class NetGeometryTest : public ::testing::TestWithParam<NetCase> {
protected:
    // Net boxes are measured in the Modern style only.
    NetGeometryTest() { ComputeLayoutMetrics(GetParam().dpi, 96, uisModern); }
    ~NetGeometryTest() override { LayoutMetrics = BaseLayoutMetrics(uisModern); }
    TFakeDisplayHost m_host;
};

TEST_P(NetGeometryTest, NetBoxIsCentredUnderItsBaseLineButNotLeftOfTheMargin) {
    const NetCase& c = GetParam();
    TNetDisplay net(m_host, 200, c.baseLineLeft, c.baseLineLen);
    EXPECT_EQ(net.geometry(), c.netBox) << c.what;
    EXPECT_EQ(net.Baseline()->geometry(), c.baseLine) << c.what;
    EXPECT_EQ(net.Baseline()->Shadows(), shLeft | shRight | shTop | shBottom);
}

// At 96 dpi the box is 370 wide, and its left edge is the base line's centre minus 185, but never
// below 10. Left 45 with length 300 gives centre 195 and box 10, while left 44 gives 9, which is
// clamped. At 144 dpi the half-width is 277 and the margin 15, so 600 + 150 - 277 = 473. The base
// line's length is the given length plus its height (6 or 9).
INSTANTIATE_TEST_SUITE_P(
    Clamp, NetGeometryTest,
    ::testing::Values(
        NetCase{96, 10, 300, QRect(10, 205, 370, 25), QRect(10, 200, 306, 6), "clamped"},
        NetCase{96, 45, 300, QRect(10, 205, 370, 25), QRect(45, 200, 306, 6),
                "centre at 195: exactly the margin"},
        NetCase{96, 44, 300, QRect(10, 205, 370, 25), QRect(44, 200, 306, 6),
                "centre at 194: clamped"},
        NetCase{96, 400, 300, QRect(365, 205, 370, 25), QRect(400, 200, 306, 6), "centred"},
        NetCase{96, 400, 301, QRect(365, 205, 370, 25), QRect(400, 200, 307, 6),
                "odd length: halves truncate"},
        NetCase{144, 10, 300, QRect(15, 208, 555, 38), QRect(10, 200, 309, 9), "clamped"},
        NetCase{144, 600, 300, QRect(473, 208, 555, 38), QRect(600, 200, 309, 9), "centred"}));

TEST(NetBoxLabelsTest, NameAndSummaryShareTheLine) {
    TFakeDisplayHost host;
    TNetDisplay net(host, 200, 400, 300); // box at (365, 205)
    // The icon is 5 right and 3 down from the box corner at (365, 205). The name follows at x 390
    // and wraps. The summary starts two pixels after the name ends (390 + 112 + 2 = 504) and two
    // pixels lower.
    EXPECT_EQ(net.Image()->geometry(), QRect(370, 208, 16, 16));
    EXPECT_EQ(net.NameLabel()->geometry(), QRect(390, 208, 112, 15));
    EXPECT_TRUE(net.NameLabel()->WordWrap());
    EXPECT_EQ(net.ParamLabel(1)->geometry(), QRect(504, 210, 229, 15));
    EXPECT_EQ(net.ParamLabel(1)->Alignment(), Qt::AlignLeft);
    EXPECT_EQ(net.ParamLabel(2), nullptr);
}

} // namespace
