/*
 * Exercises behaviour shared by diagram boxes against a fake host. It covers how parameter and
 * value rows become label captions, how a net box merges its rows into one line, how labels elide
 * text, how selection changes colours, how presses on any part are forwarded, and the order in
 * which the host hears of boxes being freed. The fake host records presses and destructions in
 * order so each test can read them back.
 */
#include "FakeDisplayHost.h"

#include "display/Connector.h"
#include "display/DisplayImage.h"
#include "display/DisplayLabel.h"
#include "display/LINClientDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <memory>

namespace {

// Returns a marker for a missing label so a failed comparison prints readable text rather than
// dereferencing null.
QString Caption(TDisplayLabel* label) {
    return label != nullptr ? label->Caption() : QStringLiteral("<none>");
}

// A client box is the smallest concrete box with parameter/value rows; without a manager
// its name keeps "Label".
class BaseDisplayTest : public ::testing::Test {
protected:
    // Client box with id 1; the same call in the geometry tests places it at left 100, top 50.
    std::unique_ptr<TLINClientDisplay> MakeBox() {
        return std::make_unique<TLINClientDisplay>(m_host, 1, 0, 50, 100);
    }
    TFakeDisplayHost m_host;
};

struct RowCase {
    const char* what;
    QString param, value;
    QString paramCaption, valueCaption;
};

// The parameter caption gets ": " only when both name and value are non-empty; a single space
// counts as a value, so that row keeps its colon.
TEST_F(BaseDisplayTest, RowCaptionsFollowWhatIsEmpty) {
    const RowCase cases[] = {
        {"name and value", "ID", "FFh", "ID: ", "FFh"},
        {"value without name", "", "12", "", "12"},
        {"name without value", "Mode", "", "Mode", ""},
        {"blank value keeps the colon", "RcvMsg/s", " ", "RcvMsg/s: ", " "},
        {"cleared", "", "", "", ""},
    };
    auto box = MakeBox();
    for (const RowCase& c : cases) {
        box->WriteInfo(2, c.param, c.value);
        EXPECT_EQ(Caption(box->ParamLabel(2)), c.paramCaption) << c.what;
        EXPECT_EQ(Caption(box->ValueLabel(2)), c.valueCaption) << c.what;
    }
}

// Indices 0, 7 and -1 lie outside the six rows, so nothing is stored. The write still repaints
// every row from the stored, empty texts, which is what replaces the initial "Label" captions.
TEST_F(BaseDisplayTest, IndexOutsideTheRowsStoresNothingButRedrawsAllRows) {
    auto box = MakeBox();
    EXPECT_EQ(Caption(box->ParamLabel(1)), "Label") << "a label never written keeps its caption";
    EXPECT_EQ(Caption(box->NameLabel()), "Label");
    for (int index : {0, 7, -1}) {
        box->WriteInfo(index, "X", "Y");
        EXPECT_EQ(Caption(box->ParamLabel(1)), "") << index;
        EXPECT_EQ(Caption(box->ValueLabel(2)), "") << index;
        EXPECT_EQ(box->Param(1), "");
    }
    // ClearInfo empties both captions of a row that had been written.
    box->WriteInfo(1, "A", "B");
    box->ClearInfo(1);
    EXPECT_EQ(Caption(box->ParamLabel(1)), "");
    EXPECT_EQ(Caption(box->ValueLabel(1)), "");
    EXPECT_EQ(box->ParamLabel(3), nullptr) << "a client box has two rows";
}

TEST_F(BaseDisplayTest, NetBoxShowsBothRowsOnOneLine) {
    struct NetCase {
        const char* what;
        QString p1, v1, p2, v2, line;
    } cases[] = {
        {"both rows", "Clients", "3", "Channel", "1", "Clients: 3, Channel: 1"},
        {"row 2 empty", "Clients", "3", "", "", "Clients: 3"},
        {"values only", "", "3", "", "x", "3, x"},
        {"nothing", "", "", "", "", ""},
    };
    // A plain net box has only a parameter label in row 1. Rows 1 and 2 are joined with ", ", an
    // empty row adds nothing, and a row without a name shows its value alone.
    TNetDisplay net(m_host, 100, 10, 300);
    EXPECT_EQ(net.ValueLabel(1), nullptr);
    for (const NetCase& c : cases) {
        net.WriteInfo(1, c.p1, c.v1);
        net.WriteInfo(2, c.p2, c.v2);
        EXPECT_EQ(Caption(net.ParamLabel(1)), c.line) << c.what;
    }
    // The last case left rows 1 and 2 empty, so an empty line shows that row 3 added nothing.
    net.WriteInfo(3, "Hidden", "row");
    EXPECT_EQ(Caption(net.ParamLabel(1)), "") << "rows 3..6 are not shown on a net box";
}

TEST_F(BaseDisplayTest, LabelsCutLongTextWithAnEllipsisAndShowAmpersands) {
    // The label is made directly on the area rather than through a box, so the test deletes it
    // itself.
    TDisplayLabel* label = TBaseDisplay::CreateLabel(m_host.DiagramArea(), 0, 0, 90, 15);
    const QString text = QStringLiteral("Rock & Roll channel with a very long name");
    label->SetCaption(text);
    const QString shown = label->ShownText();
    EXPECT_LT(shown.size(), text.size());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Rock &")) << "no accelerator: the ampersand stays";
    label->SetCaption(QStringLiteral("A & B"));
    EXPECT_EQ(label->ShownText(), "A & B") << "text that fits is not cut";
    delete label;
}

TEST_F(BaseDisplayTest, SelectionRecoloursBoxAndConnector) {
    auto box = MakeBox();
    EXPECT_EQ(box->Color(), m_host.GetColor(etBox));
    EXPECT_EQ(box->Pen()->Color(), m_host.GetColor(etBoxBorder));
    // Select swaps both the fill and the border to the selected pair and marks the connector;
    // Unselect restores the plain pair.
    box->Select();
    EXPECT_EQ(box->Color(), m_host.GetColor(etBoxSelected));
    EXPECT_EQ(box->Pen()->Color(), m_host.GetColor(etBoxSelectedBorder));
    EXPECT_TRUE(box->Connector()->Selected());
    box->Unselect();
    EXPECT_EQ(box->Color(), m_host.GetColor(etBox));
    EXPECT_EQ(box->Pen()->Color(), m_host.GetColor(etBoxBorder));
    EXPECT_FALSE(box->Connector()->Selected());
}

TEST_F(BaseDisplayTest, APressOnAnyPartReachesTheHostWithTheBox) {
    auto box = MakeBox();
    const QPointF at(1, 1);
    // Covers the box itself and one of each kind of child. A right-button press sent straight to
    // any of them must reach the host exactly once, carrying the box rather than the part.
    for (QWidget* part : std::initializer_list<QWidget*>{box.get(), box->Image(), box->NameLabel(),
                                                         box->ParamLabel(1), box->ValueLabel(2)}) {
        m_host.m_pressed.clear();
        QMouseEvent press(QEvent::MouseButtonPress, at, part->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(part, &press);
        ASSERT_EQ(m_host.m_pressed.size(), 1u);
        EXPECT_EQ(m_host.m_pressed[0], box.get());
    }
}

TEST_F(BaseDisplayTest, HostHearsOfTheBoxBeforeAnyPartGoes) {
    auto box = MakeBox();
    TConnector* connector = box->Connector();
    QPointer<TConnector> connectorAlive(connector);
    QPointer<TDisplayLabel> nameAlive(box->NameLabel());
    bool partsAliveAtNotice = false;
    // Runs during the box's destruction. A QPointer goes null once its object is destroyed, so
    // this records whether the connector and name label still existed when the host was told.
    m_host.m_onDestroy = [&](TBaseDisplay*) {
        partsAliveAtNotice = !connectorAlive.isNull() && !nameAlive.isNull();
    };
    TBaseDisplay* raw = box.get();
    box.reset();
    ASSERT_EQ(m_host.m_destroyed.size(), 1u) << "notified exactly once";
    EXPECT_EQ(m_host.m_destroyed[0], raw);
    EXPECT_TRUE(partsAliveAtNotice);
    EXPECT_TRUE(connectorAlive.isNull());
    EXPECT_TRUE(m_host.m_area.children().isEmpty()) << "every part is freed with the box";
}

TEST_F(BaseDisplayTest, NetFreesItsWholeRow) {
    auto net = std::make_unique<TLINNetDisplay>(m_host, 100, 10, 300, false);
    // Clients are created with new and handed to the net, which frees them when it goes.
    auto* client1 = new TLINClientDisplay(m_host, 1, 0, 30, 10);
    auto* client2 = new TLINClientDisplay(m_host, 2, 0, 30, 220);
    net->AddClient(client1);
    net->AddClient(client2);
    TBaseDisplay* rawNet = net.get();
    net.reset();
    // The net is forgotten first, then its clients go in list order.
    ASSERT_EQ(m_host.m_destroyed.size(), 3u);
    EXPECT_EQ(m_host.m_destroyed[0], rawNet);
    EXPECT_EQ(m_host.m_destroyed[1], client1);
    EXPECT_EQ(m_host.m_destroyed[2], client2);
    EXPECT_TRUE(m_host.m_area.children().isEmpty());
}

TEST_F(BaseDisplayTest, NetSurvivesItsBoxesBeingFreedElsewhere) {
    auto net = std::make_unique<TLINNetDisplay>(m_host, 100, 10, 300, false);
    auto* client = new TLINClientDisplay(m_host, 1, 0, 30, 10);
    net->AddClient(client);
    // Deleting a client on its own takes it off the net's list, so the net's later destruction has
    // nothing left to free.
    delete client;
    EXPECT_TRUE(net->Clients().empty());
    net.reset(); // must not free the client twice
    EXPECT_TRUE(m_host.m_area.children().isEmpty());
}

TEST_F(BaseDisplayTest, LinNetShowsOnlyItsBaseLine) {
    // The last argument marks the net as having unconnected clients. That net also hides its base
    // line, while the other one shows only its base line.
    TLINNetDisplay connected(m_host, 100, 10, 300, false);
    TLINNetDisplay unconnected(m_host, 300, 10, 300, true);
    for (TLINNetDisplay* net : {&connected, &unconnected}) {
        EXPECT_FALSE(net->isVisibleTo(&m_host.m_area));
        EXPECT_FALSE(net->Image()->isVisibleTo(&m_host.m_area));
        EXPECT_FALSE(net->NameLabel()->isVisibleTo(&m_host.m_area));
        EXPECT_FALSE(net->ParamLabel(1)->isVisibleTo(&m_host.m_area));
    }
    EXPECT_TRUE(connected.Baseline()->isVisibleTo(&m_host.m_area));
    EXPECT_FALSE(unconnected.Baseline()->isVisibleTo(&m_host.m_area));
    EXPECT_FALSE(connected.UnconnectedClients());
    EXPECT_TRUE(unconnected.UnconnectedClients());
}

} // namespace
