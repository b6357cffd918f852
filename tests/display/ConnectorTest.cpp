/*
 * Paints connector bars alone on the fake host's area and reads their pixels. It checks shadow
 * edges, the absence of shadows in Dark, the direction and extent of the selection highlight, and
 * that colours are taken from the host at each paint. QWidget::grab renders a widget without it
 * being shown.
 */
#include "FakeDisplayHost.h"

#include "display/Connector.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

class ConnectorTest : public ::testing::Test {
protected:
    ConnectorTest() {
        // Far apart, so that every band of a highlight differs from the body.
        m_host.SetColor(etBoxSelected, clWhite);
        m_host.SetColor(etConnectorBody, clBlack);
    }

    QImage Paint(TConnector& c) { return c.grab().toImage(); }
    QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
    QColor Color(TElementType e) { return TFakeDisplayHost::Q(m_host.GetColor(e)); }

    TFakeDisplayHost m_host;
};

TEST_F(ConnectorTest, ShadowLinesLieOnTheirEdgesInTheirColours) {
    TConnector c(m_host, m_host.DiagramArea());
    c.setGeometry(0, 0, 20, 10);
    c.SetShadows(shLeft | shTop | shRight | shBottom);
    const QImage image = Paint(c);
    const QColor topLeft = Color(etConnectorTopLeft);
    const QColor bottomRight = Color(etConnectorBottomRight);
    // Top and left shadows share one colour and bottom and right another. Where lines meet, the
    // bottom and right lines are painted later, so the top-right and bottom-left corners take
    // their colour.
    struct Pixel {
        int x, y;
        QColor expected;
        const char* what;
    } pixels[] = {
        {0, 5, topLeft, "left edge"},
        {10, 0, topLeft, "top edge"},
        {0, 0, topLeft, "top-left corner"},
        {19, 5, bottomRight, "right edge"},
        {10, 9, bottomRight, "bottom edge"},
        {19, 0, bottomRight, "right line drawn after the top line"},
        {0, 9, bottomRight, "bottom line drawn after the left line"},
        {10, 5, Color(etConnectorBody), "body"},
        {1, 1, Color(etConnectorBody), "inside the shadows"},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(At(image, p.x, p.y), p.expected) << p.what;
}

TEST_F(ConnectorTest, OnlyTheListedEdgesGetShadows) {
    TConnector c(m_host, m_host.DiagramArea());
    c.setGeometry(0, 0, 6, 21);
    // Only the sides are listed, so end rows 0 and 20 keep the body colour.
    c.SetShadows(shLeft | shRight);
    const QImage image = Paint(c);
    EXPECT_EQ(At(image, 0, 10), Color(etConnectorTopLeft));
    EXPECT_EQ(At(image, 5, 10), Color(etConnectorBottomRight));
    EXPECT_EQ(At(image, 2, 0), Color(etConnectorBody)) << "no top shadow";
    EXPECT_EQ(At(image, 2, 20), Color(etConnectorBody)) << "no bottom shadow";
}

TEST_F(ConnectorTest, DarkStyleDrawsNoShadowLines) {
    // Dark paints the body colour at the middle of every edge even though all four shadows are
    // requested.
    m_host.SetStyle(uisDark);
    TConnector c(m_host, m_host.DiagramArea());
    c.setGeometry(0, 0, 20, 10);
    c.SetShadows(shLeft | shTop | shRight | shBottom);
    const QImage image = Paint(c);
    for (const QPoint& p : {QPoint(0, 5), QPoint(10, 0), QPoint(19, 5), QPoint(10, 9)})
        EXPECT_EQ(At(image, p.x(), p.y()), Color(etConnectorBody)) << p.x() << "," << p.y();
}

TEST_F(ConnectorTest, SelectedVerticalBarHighlightsItsUpperHalfFromTheTop) {
    TConnector c(m_host, m_host.DiagramArea());
    c.setGeometry(0, 0, 6, 21);
    // daTop makes the highlight start at the top. With 21 rows, rows 0 to 9 are highlighted and
    // rows 10 to 20 show the body.
    c.SetDisplayAlignment(daTop);
    c.SetSelected(true);
    const QImage image = Paint(c);
    EXPECT_EQ(At(image, 3, 0), Color(etBoxSelected)) << "highlight starts at the top";
    EXPECT_NE(At(image, 3, 9), Color(etConnectorBody)) << "row 9 is still highlighted";
    for (int y = 10; y < 21; ++y)
        EXPECT_EQ(At(image, 3, y), Color(etConnectorBody)) << "lower half, row " << y;
    // The colour runs downwards: every column of a row has the same colour.
    EXPECT_EQ(At(image, 1, 4), At(image, 4, 4));
}

TEST_F(ConnectorTest, SelectedHorizontalBarHighlightsItsWholeLengthFromTheLeft) {
    TConnector c(m_host, m_host.DiagramArea());
    c.setGeometry(0, 0, 40, 6);
    // With daLeft the highlight starts at the left in the selected colour and changes along the
    // whole 40-pixel length, staying the same down each column.
    c.SetDisplayAlignment(daLeft);
    c.SetSelected(true);
    const QImage image = Paint(c);
    EXPECT_EQ(At(image, 0, 3), Color(etBoxSelected));
    EXPECT_NE(At(image, 35, 3), Color(etConnectorBody)) << "fades over the whole length";
    EXPECT_EQ(At(image, 20, 0), At(image, 20, 5)) << "the colour runs to the right";

    // Clearing the selection returns the bar to the body colour on the next paint.
    c.SetSelected(false);
    EXPECT_EQ(At(Paint(c), 0, 3), Color(etConnectorBody));
}

TEST_F(ConnectorTest, ColoursAreReadAtEveryRepaint) {
    TConnector c(m_host, m_host.DiagramArea());
    c.setGeometry(0, 0, 10, 10);
    // The colour changes after the connector exists, so only reading it at paint time can give (1,
    // 2, 3).
    m_host.SetColor(etConnectorBody, RGB(1, 2, 3));
    EXPECT_EQ(At(Paint(c), 5, 5), QColor(1, 2, 3));
}

} // namespace
