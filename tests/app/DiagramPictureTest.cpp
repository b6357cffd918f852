// What the diagram gives beyond its boxes on screen: tooltips with every view's values, the
// tool bar's tooltips with their keys, and pictures of the whole diagram (PNG and SVG), with a
// real manager and real clients and the window offscreen.

#include "DriverRegistry.h"
#include "ManagerFixture.h"
#include "app/CommandKeys.h"
#include "app/CommandSet.h"
#include "app/DiagramPicture.h"
#include "app/Main.h"
#include "app/MyScrollBox.h"
#include "app/PictureCommands.h"
#include "display/BoxToolTips.h"
#include "display/DisplayLabel.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QAccessible>
#include <QFontInfo>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using vorn::test::ManagerFixture;

namespace {

// Longer than a client box's name line, shorter than the API's 48-character limit.
const std::string LongName = "Body Control Unit, Left Front Door & <Seat>";

// Every text element's characters in an SVG document.
QStringList SvgTexts(const QByteArray& svg) {
    QStringList texts;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return texts;
}

class DiagramExtras : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vorn::test::UseDriverRegistry(m_dir));
        ASSERT_TRUE(m_lin.startManager()) << m_lin.managerLog();
        StartClient(LongName, {"--connect", "1", "--master", "--send-rate", "50"});
        StartClient("Door", {"--connect", "1", "--status-frames", "on"});
        for (int i = 0; i < 4; ++i) // enough rows to reach beyond a small window
            StartClient("Seat " + std::to_string(i), {"--connect", std::to_string(2 + i % 3)});
    }

    void TearDown() override {
        m_form.reset();
        KestClearResourceStrings();
        qunsetenv("KEST_MACHINE_REGISTRY");
    }

    void StartClient(const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args{"--name", name};
        args.insert(args.end(), more.begin(), more.end());
        const pid_t pid = m_lin.startClient(args);
        ASSERT_TRUE(ManagerFixture::waitUntil([&] { return IsConnected(name); }))
            << m_lin.clientLog(pid);
        ++m_clients;
    }

    static bool IsConnected(const std::string& name) {
        for (int c = 1; c <= 255; ++c) {
            char text[49] = {};
            unsigned char hardware[512] = {};
            if (LIN_GetClientParam(static_cast<TClientHandle>(c), ClientParamName, text,
                                   sizeof text) == LinErrOk &&
                name == text &&
                LIN_GetClientParam(static_cast<TClientHandle>(c), ClientParamConnectedHardware,
                                   hardware, sizeof hardware) == LinErrOk)
                return hardware[0] > 0;
        }
        return false;
    }

    // The window at `width` x `height`, polled by hand until every client has its box.
    TMainForm& ShowForm(int width, int height) {
        m_form = std::make_unique<TMainForm>();
        m_form->resize(width, height);
        m_form->show();
        m_form->PollTimer()->stop();
        EXPECT_TRUE(ManagerFixture::waitUntil([&] {
            m_form->PollNow(false);
            int boxes = 0;
            for (const auto& net : m_form->Nets())
                boxes += static_cast<int>(net->Clients().size());
            return boxes == m_clients;
        }));
        return *m_form;
    }

    TLINClientDisplay* ClientBox(const QString& name) const {
        for (const auto& net : m_form->Nets())
            for (TClientDisplay* box : net->Clients())
                if (box->FullName() == name)
                    return static_cast<TLINClientDisplay*>(box);
        return nullptr;
    }

    QTemporaryDir m_dir;
    ManagerFixture m_lin;
    std::unique_ptr<TMainForm> m_form;
    int m_clients = 0;
};

TEST_F(DiagramExtras, BoxTooltipHoldsTheFullNameAndEveryViewsValues) {
    TMainForm& form = ShowForm(900, 600);
    form.SetDisplayMode(dmQueues);
    form.PollNow(false); // the rates shown aside need two refreshes
    TLINClientDisplay* box = ClientBox(QString::fromStdString(LongName));
    ASSERT_NE(box, nullptr);
    TDisplayLabel* name = box->NameLabel();
    ASSERT_NE(name->ShownText(), name->Caption()) << "the fixture's name must be elided";

    // Hovering the elided name label asks the diagram area for the tooltip.
    const QPoint at = name->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, name->mapToGlobal(at));
    QApplication::sendEvent(name, &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    QToolTip::hideText();

    EXPECT_TRUE(tip.contains(QString::fromStdString(LongName).toHtmlEscaped())) << tip.toStdString();
    const TDisplayTexts& t = form.DisplayTexts();
    for (const QString& expected :
         {t.ViewName(dmQueues), t.Main_RcvQueue, t.ViewName(dmMsgRate), t.Main_XmtMsgRate,
          t.ViewName(dmOptions), t.Main_StatusFrames, t.ViewName(dmHandles),
          QString::number(box->Handle())})
        EXPECT_TRUE(tip.contains(expected)) << expected.toStdString() << " in " << tip.toStdString();
    // A client has nothing in the hardware views.
    EXPECT_FALSE(tip.contains(t.ViewName(dmFilter))) << tip.toStdString();

    // A hardware box lists its status and filter views whatever view is shown.
    TLINHardwareDisplay* hardware = form.Hardwares().front();
    const QString hardwareTip = TBoxToolTips::ToolTipText(*hardware, form);
    for (const QString& expected : {t.Main_BitRate, t.Main_FilterUpper, t.Main_HardwareHandle})
        EXPECT_TRUE(hardwareTip.contains(expected)) << hardwareTip.toStdString();
}

TEST_F(DiagramExtras, ToolbarTooltipsNameTheCommandAndItsKey) {
    TMainForm& form = ShowForm(900, 600);
    EXPECT_EQ(form.Commands().ViewStatus->toolTip(), QStringLiteral("Status (S)"));
    EXPECT_EQ(form.Commands().HelpAbout->toolTip(), QStringLiteral("About (F1)"));
    form.LanguageGermanExecute();
    EXPECT_EQ(form.Commands().FileExit->toolTip(),
              KestLoadResString(&Main_FileExit) + QStringLiteral(" (Ctrl+Q)"));
    EXPECT_EQ(TCommandKeys::ToolTipText(QStringLiteral("Save &Picture\u2026"), {}),
              QStringLiteral("Save Picture"));
    EXPECT_EQ(TCommandKeys::ToolTipText(QStringLiteral("A && B"), QKeySequence(Qt::Key_F2)),
              QStringLiteral("A & B (F2)"));
}

TEST_F(DiagramExtras, PictureHoldsTheWholeDiagramAsTheWindowPaintsIt) {
    // A window too small for the diagram: the picture still holds all of it.
    TMainForm& form = ShowForm(420, 330);
    TMyScrollBox* scrollBox = form.ScrollBoxWidget();
    const TDiagramPicture picture = form.PictureCommands().Picture();
    const QImage image = picture.Image();
    const QSize visible = scrollBox->viewport()->size();
    ASSERT_GT(image.height(), visible.height());
    EXPECT_EQ(image.size(), scrollBox->ChildrenExtent());
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, form.PixelsPerInch(), 1);

    // Where the window shows the diagram (above the gradient band), the pixels are the same.
    const QImage shown = scrollBox->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect compared(0, 0, std::min(visible.width(), image.width()),
                         visible.height() - TMyScrollBox::BandHeight);
    EXPECT_EQ(image.copy(compared), shown.copy(compared));

    // The lowest box, out of view in the window, is in the picture.
    const TLINNetDisplay& lastNet = *form.Nets().back();
    const QRect lowest = lastNet.Clients().back()->geometry();
    ASSERT_GT(lowest.bottom(), visible.height());
    EXPECT_NE(image.pixel(lowest.center()), image.pixel(image.width() - 1, image.height() - 1));
}

TEST_F(DiagramExtras, SavedFilesFollowTheirNamesAndSvgKeepsTheNamesAsText) {
    // A name with a byte that is no UTF-8 shows as it is, in the drawing too.
    StartClient("Body Control\xFF", {"--connect", "2"});
    TMainForm& form = ShowForm(420, 330);
    TPictureCommands& commands = form.PictureCommands();
    const QString png = m_dir.filePath(QStringLiteral("diagram.PNG"));
    const QString svg = m_dir.filePath(QStringLiteral("diagram.Svg"));
    ASSERT_TRUE(commands.SavePictureAs(png));
    ASSERT_TRUE(commands.SavePictureAs(svg));

    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), commands.Picture().Image());

    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray drawing = file.readAll();
    EXPECT_TRUE(QSvgRenderer(drawing).isValid());
    const QStringList texts = SvgTexts(drawing);
    for (const auto& net : form.Nets()) {
        for (TClientDisplay* box : net->Clients())
            EXPECT_TRUE(texts.contains(box->NameLabel()->ShownText()))
                << box->FullName().toStdString();
        if (net->Hardware()) {
            EXPECT_TRUE(texts.contains(net->Hardware()->NameLabel()->ShownText()));
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Body Control\\xFF"))) << texts.join(u'|').toStdString();
    int named = 0;
    for (const auto& net : form.Nets())
        for (TClientDisplay* box : net->Clients())
            if (box->FullName() == QStringLiteral("Body Control") ||
                box->FullName().startsWith(QStringLiteral("Body Control\\"))) {
                ++named;
                EXPECT_EQ(box->FullName(), QStringLiteral("Body Control\\xFF"));
                EXPECT_TRUE(QAccessible::queryAccessibleInterface(box)
                                ->text(QAccessible::Name)
                                .contains(QStringLiteral("Body Control\\xFF")));
            }
    EXPECT_EQ(named, 1);

    // The texts name the face they were drawn with, which other programs have, and a generic
    // family after it: never the alias only this program's font setup knows.
    const QString used = QFontInfo(form.Nets().front()->Hardware()->NameLabel()->font()).family();
    static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
    QStringList families;
    for (auto match = family.globalMatch(QString::fromUtf8(drawing)); match.hasNext();)
        families << match.next().captured(1);
    families.removeDuplicates();
    EXPECT_FALSE(families.isEmpty());
    EXPECT_TRUE(families.contains(QStringLiteral("'%1', sans-serif").arg(used)))
        << families.join(u'|').toStdString();
    for (const QString& named : families)
        EXPECT_TRUE(named.endsWith(QStringLiteral(", sans-serif")) ||
                    named.endsWith(QStringLiteral(", monospace")))
            << named.toStdString();
    EXPECT_FALSE(drawing.contains("Segoe UI"));
}

TEST_F(DiagramExtras, ProgramWritesAnSvgScreenshot) {
    const QString file = m_dir.filePath(QStringLiteral("window.svg"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VORN_STATUS_DISPLAY_PROGRAM),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                   QStringLiteral("--screenshot"), file});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    QFile svg(file);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QStringList texts = SvgTexts(svg.readAll());
    EXPECT_TRUE(texts.contains(QStringLiteral("Door"))) << texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(DiagramExtras, UnwritableFileIsReportedAndLeavesNothingBehind) {
    TMainForm& form = ShowForm(420, 330);
    const QString missingFolder = m_dir.filePath(QStringLiteral("no/such/folder/diagram.png"));
    // The warning is modal; close it as the user would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QMessageBox") && widget->isVisible())
                widget->close();
    });
    closer.start(50);
    EXPECT_FALSE(form.PictureCommands().SavePictureAs(missingFolder));
    EXPECT_FALSE(QFile::exists(missingFolder));
}

} // namespace
