// Bus errors in the monitor: a UART channel through vorn-lin-node, whose faults the manager counts;
// the channel box's status rows stay as they are, its tooltip lists every kind of error with its
// count, and a tooltip left open follows the counts at each poll.

#include "DriverRegistry.h"
#include "LinNodeProcess.h"
#include "ManagerFixture.h"
#include "OwnClient.h"
#include "SerialBusSupport.h"
#include "app/Main.h"
#include "display/BoxToolTips.h"
#include "display/DisplayLabel.h"
#include "display/LINHardwareDisplay.h"
#include "localization/KestResourceStrings.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

using vorn::test::LinNodeProcess;
using vorn::test::NodeFault;
using vorn::test::ManagerFixture;

namespace {

constexpr THwHandle kHw = 1;

std::array<std::uint32_t, LIN_BUS_ERROR_KINDS> ErrorCounts() {
    std::array<std::uint32_t, LIN_BUS_ERROR_KINDS> counts{};
    counts.fill(~0u);
    LIN_GetHardwareParam(kHw, HwParamErrorCounters, counts.data(), sizeof counts);
    return counts;
}

// The value the tooltip gives for the row `param`, "<b>" first when it is marked; empty when
// there is no such row.
QString TipValue(const QString& tip, const QString& param) {
    const QRegularExpression row(QRegularExpression::escape(param.toHtmlEscaped()) +
                                 QStringLiteral("(?:&nbsp;)*</td><td>((<b>)?[^<]*)"));
    const QRegularExpressionMatch match = row.match(tip);
    return match.hasMatch() ? match.captured(1) : QString();
}

class BusErrorTooltip : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vorn::test::UseDriverRegistry(m_dir));
        ASSERT_TRUE(m_node.start()) << m_node.output();
        m_lin.setConfig(vorn::test::serialDeviceConfig(m_node.link()));
        ASSERT_TRUE(m_lin.startManager()) << m_lin.managerLog();
        m_master.emplace("master");
        m_master->Connect(kHw);
        ASSERT_EQ(LIN_InitializeHardware(m_master->Handle(), kHw, LinModeMaster, 19200), LinErrOk);

        m_form = std::make_unique<TMainForm>();
        m_form->resize(900, 600);
        m_form->show();
        m_form->PollTimer()->stop();
        ASSERT_TRUE(ManagerFixture::waitUntil([&] {
            m_form->PollNow(false);
            return m_form->Hardwares().size() == 1;
        }));
    }

    void TearDown() override {
        QToolTip::hideText();
        m_form.reset();
        m_master.reset();
        EXPECT_TRUE(m_lin.stopManager()) << m_lin.managerLog();
        KestClearResourceStrings();
        qunsetenv("KEST_MACHINE_REGISTRY");
    }

    TLINHardwareDisplay& Box() const { return *m_form->Hardwares().front(); }
    // What a screen reader hears beside the box's name.
    QString Description() const {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&Box());
        return box ? box->text(QAccessible::Description) : QString();
    }

    // Rests the pointer on the box's name: the diagram area shows the box's tooltip.
    void Hover() {
        TDisplayLabel* name = Box().NameLabel();
        const QPoint at = name->rect().center();
        QHelpEvent hover(QEvent::ToolTip, at, name->mapToGlobal(at));
        QApplication::sendEvent(name, &hover);
    }

    QTemporaryDir m_dir;
    ManagerFixture m_lin;
    LinNodeProcess m_node{m_lin.directory() + "/ttyLIN",
                          {"--respond", "0x21=A55A", "--late-ms", "2500"}};
    std::optional<TOwnClient> m_master;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(BusErrorTooltip, EveryFaultCountsInTheOpenTooltipAtTheNextPollAndTheRowsStay) {
    const TDisplayTexts& t = m_form->DisplayTexts();
    const QString* const names[LIN_BUS_ERROR_KINDS] = {
        &t.Main_BusErrorNoResponse, &t.Main_BusErrorChecksum, &t.Main_BusErrorParity,
        &t.Main_BusErrorFraming,    &t.Main_BusErrorBit,      &t.Main_BusErrorShorted};
    EXPECT_FALSE(Description().isEmpty());
    EXPECT_FALSE(Description().contains(t.Main_BusErrors)) << "no error, nothing to hear";
    Hover();
    ASSERT_TRUE(QToolTip::isVisible());
    ASSERT_TRUE(QToolTip::text().contains(t.Main_BusErrors)) << QToolTip::text().toStdString();
    for (const QString* name : names)
        EXPECT_EQ(TipValue(QToolTip::text(), *name), QStringLiteral("0")) << name->toStdString();

    for (const NodeFault& fault : vorn::test::kNodeFaults) {
        SCOPED_TRACE(fault.command);
        const std::size_t kind = fault.expected - 1;
        const std::uint32_t before = ErrorCounts()[kind];
        ASSERT_TRUE(vorn::test::meetFault(m_node, m_master->Handle(), kHw, fault)) << m_node.output();
        ASSERT_TRUE(ManagerFixture::waitUntil([&] { return ErrorCounts()[kind] > before; }))
            << m_lin.managerLog();
        const std::uint32_t now = ErrorCounts()[kind];

        // Qt closes a tooltip that stays unchanged for long; on a slow machine hover again.
        if (!QToolTip::isVisible())
            Hover();
        m_form->PollNow(false);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(TipValue(QToolTip::text(), *names[kind]),
                  QStringLiteral("<b>%1").arg(now))
            << QToolTip::text().toStdString();
        if (fault.expected != LinBusErrShorted) {
            m_node.command("fault none");
            ASSERT_TRUE(m_node.waitForOutput("fault none"));
        }
    }

    // A screen reader hears every kind that happened, with its count.
    const auto counts = ErrorCounts();
    for (std::size_t kind = 0; kind < counts.size(); ++kind)
        EXPECT_TRUE(Description().contains(QStringLiteral("%1: %2").arg(*names[kind]).arg(counts[kind])))
            << Description().toStdString();

    // The status view keeps its six rows; the short shows in the bus state row.
    const TInfoRows rows = Box().ShownRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4].Param, t.Main_Status);
    EXPECT_EQ(rows[4].Value, t.Main_Shorted);
    EXPECT_EQ(rows[5].Param, t.Main_BitRate);
    m_node.command("fault none");
}

TEST_F(BusErrorTooltip, OnlyTheStatusViewHasTheErrorsAndAGoneBoxTakesItsTooltipAlong) {
    const TDisplayTexts& t = m_form->DisplayTexts();
    for (TDisplaymode view : {dmQueues, dmMsgRate, dmFilter, dmOptions, dmHandles})
        EXPECT_TRUE(Box().DetailSections(view).empty()) << view;
    const QString tip = TBoxToolTips::ToolTipText(Box(), *m_form);
    EXPECT_EQ(tip.count(t.Main_BusErrors), 1);
    EXPECT_LT(tip.indexOf(t.Main_BitRate), tip.indexOf(t.Main_BusErrors))
        << "under the status view's rows";

    Hover();
    ASSERT_TRUE(QToolTip::isVisible());
    m_master.reset(); // the channel's last client: its box goes at the next poll
    ASSERT_TRUE(ManagerFixture::waitUntil([&] {
        m_form->PollNow(false);
        return m_form->Hardwares().empty();
    }));
    // Qt lets a tooltip fade out a moment after it was told to close.
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (QToolTip::isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
}

} // namespace
