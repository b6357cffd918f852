// The monitor judged by what a real X server shows. Each test process starts its own Xvfb (at
// the pixel density VORN_TEST_XFT_DPI names, 96 when unset), a real manager and clients of its
// own, and captures the window's pixels from the server: grab() would paint everything afresh
// and hide drawing the window never did.

#include "DriverRegistry.h"
#include "ManagerFixture.h"
#include "PrivateXServer.h"
#include "XCapture.h"
#include "app/FontAliases.h"
#include "app/Main.h"
#include "app/MainToolbar.h"
#include "app/MyScrollBox.h"
#include "app/ImageLists.h"
#include "app/PopupMenus.h"
#include "app/Settings.h"
#include "app/CommandSet.h"
#include "app/TitleBarPanel.h"
#include "platform/Registry.h"
#include "controls/KestMDITabSet.h"
#include "controls/KestPanel.h"
#include "display/BaseDisplay.h"
#include "display/ClientDisplay.h"
#include "display/HardwareDisplay.h"
#include "display/DisplayLabel.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"
#include "linapi/VornApi.h"
#include "localization/KestLocalizer.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vorn::test::ManagerFixture;
using vorn::test::CaptureWindow;
using vorn::test::TPrivateXServer;

namespace {

TPrivateXServer* Server = nullptr;

int TestDpi() {
    const QByteArray dpi = qgetenv("VORN_TEST_XFT_DPI");
    return dpi.isEmpty() ? 96 : dpi.toInt();
}

// A client registered by this process, so that it joins and leaves exactly when a test says.
class TOwnClient {
public:
    explicit TOwnClient(const std::string& name) {
        EXPECT_EQ(LIN_RegisterClient(name.c_str(), 0, &m_handle), LinErrOk);
    }
    ~TOwnClient() {
        if (m_handle)
            LIN_UnregisterClient(m_handle);
    }
    TOwnClient(const TOwnClient&) = delete;
    TOwnClient& operator=(const TOwnClient&) = delete;
    void Connect(THwHandle hw) { EXPECT_EQ(LIN_ConnectClient(m_handle, hw), LinErrOk); }

private:
    TClientHandle m_handle = 0;
};

// Where two captures differ: the number of pixels and their bounding rectangle.
struct TDifference {
    int Pixels = 0;
    QRect Bounds;
};

TDifference Compare(const QImage& a, const QImage& b) {
    TDifference d;
    if (a.size() != b.size()) {
        d.Pixels = -1;
        return d;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++d.Pixels;
                d.Bounds |= QRect(x, y, 1, 1);
            }
    return d;
}

// The rows of an image region that hold pixels other than its background colour.
int InkHeight(const QImage& image, const QRect& region, QRgb background) {
    int top = -1;
    int bottom = -1;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (image.pixel(x, y) != background) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

class MonitorOnScreen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Server, nullptr);
        ASSERT_TRUE(vorn::test::UseDriverRegistry(m_dir));
        ASSERT_TRUE(m_lin.startManager()) << m_lin.managerLog();
        m_x = xcb_connect(Server->Display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(m_x), 0);
    }

    void TearDown() override {
        m_form.reset();
        KestClearResourceStrings();
        qunsetenv("KEST_MACHINE_REGISTRY");
        if (m_x != nullptr)
            xcb_disconnect(m_x);
    }

    // Shows the window; showing it runs the first poll. Only the test polls afterwards.
    TMainForm& ShowForm(QSize size = {}) {
        m_form = std::make_unique<TMainForm>();
        if (size.isValid())
            m_form->resize(size);
        m_form->show();
        m_form->PollTimer()->stop();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        // The server hands out the pixels of a window only while all of it is on the screen.
        m_form->move(0, 0);
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_form->pos() == QPoint(0, 0); }));
        Settle();
        return *m_form;
    }

    bool Poll() {
        QSignalSpy spy(m_form.get(), &TMainForm::DisplayUpdated);
        m_form->PollNow(false);
        return spy.count() == 1 && spy.at(0).at(0).toBool();
    }

    // Lets the window finish what it draws: until two captures in a row are the same.
    QImage Settle() {
        QImage last;
        TDifference change;
        for (int round = 0; round < 50; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QGuiApplication::sync();
            std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
            QImage now = CaptureWindow(m_x, static_cast<xcb_window_t>(m_form->winId()));
            if (!last.isNull() && now == last)
                return now;
            if (!last.isNull())
                change = Compare(last, now);
            last = now;
            QTest::qWait(20);
        }
        ADD_FAILURE() << "the window never stopped changing: last " << change.Pixels
                      << " pixels within (" << change.Bounds.x() << ", " << change.Bounds.y()
                      << ") " << change.Bounds.width() << "x" << change.Bounds.height();
        return last;
    }

    // Waits until the X server and the window agree on the window's size: the one asked for,
    // or the least the window's layout allows.
    QSize ResizeTo(QSize asked) {
        const QSize size =
            asked.expandedTo(m_form->minimumSizeHint()).expandedTo(m_form->minimumSize());
        m_form->resize(size);
        const auto window = static_cast<xcb_window_t>(m_form->winId());
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QGuiApplication::sync();
            auto* g = xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr);
            const bool there = g != nullptr && QSize(g->width, g->height) == size;
            std::free(g);
            return there && m_form->size() == size;
        })) << "the window did not take the size " << size.width() << "x" << size.height();
        return size;
    }

    // What the window shows once every part of it has been painted anew: resized away and back.
    // Smaller, not larger: a smaller window keeps every scroll position valid.
    QImage FullRepaint() {
        const QSize size = m_form->size();
        ResizeTo(size - QSize(150, 120));
        Settle();
        ResizeTo(size);
        return Settle();
    }

    void ExpectScreenIsAFullRepaint(const char* step) {
        SCOPED_TRACE(step);
        const QImage shown = Settle();
        const QImage repainted = FullRepaint();
        const TDifference d = Compare(shown, repainted);
        if (d.Pixels != 0) {
            const QString stem = QDir::temp().filePath(QStringLiteral("monitor-on-screen-%1-")
                                                           .arg(QString::fromLatin1(step)));
            shown.save(stem + QStringLiteral("shown.png"));
            repainted.save(stem + QStringLiteral("repainted.png"));
            ADD_FAILURE() << d.Pixels << " pixels differ from a full repaint, within ("
                          << d.Bounds.x() << ", " << d.Bounds.y() << ") "
                          << d.Bounds.width() << "x" << d.Bounds.height() << "; pictures in "
                          << qPrintable(stem) << "*.png";
        }
    }

    QPoint InWindow(const QWidget* widget) const {
        return widget->mapTo(m_form.get(), QPoint(0, 0));
    }

    QTemporaryDir m_dir;
    ManagerFixture m_lin;
    std::unique_ptr<TMainForm> m_form;
    xcb_connection_t* m_x = nullptr;
};

TEST_F(MonitorOnScreen, WhatIsShownAfterEveryChangeIsWhatAFullRepaintShows) {
    std::vector<std::unique_ptr<TOwnClient>> clients;
    auto join = [&clients](const std::string& name, std::vector<THwHandle> channels) {
        clients.push_back(std::make_unique<TOwnClient>(name));
        for (THwHandle hw : channels)
            clients.back()->Connect(hw);
    };
    join("First", {1});
    TMainForm& form = ShowForm(QSize(1000, 720));
    ExpectScreenIsAFullRepaint("start");

    // Six clients join on three channels: new rows, and a row whose base line grows.
    join("Body", {1});
    join("Door", {1, 3});
    join("Seat", {3});
    join("Lift", {2});
    join("Mirror", {2});
    join("Tool", {});
    EXPECT_TRUE(Poll());
    ExpectScreenIsAFullRepaint("joined");

    // Two leave: a base line shrinks, a row goes.
    clients.erase(clients.begin() + 4, clients.begin() + 6);
    EXPECT_TRUE(Poll());
    ExpectScreenIsAFullRepaint("left");

    for (TDisplaymode mode : {dmQueues, dmMsgRate, dmFilter, dmOptions, dmHandles, dmStatus}) {
        form.ViewAction(mode)->trigger();
        ExpectScreenIsAFullRepaint(("view" + std::to_string(mode)).c_str());
    }

    // A rebuild while the view is scrolled keeps the position and draws it all.
    form.ScrollBoxWidget()->SetVertPosition(100);
    form.ScrollBoxWidget()->SetHorzPosition(60);
    join("Late", {1});
    EXPECT_TRUE(Poll());
    ExpectScreenIsAFullRepaint("scrolled");
}

// Box text grows with the boxes and never more: in the capture, a row's text is as high as the
// same text in the same face at the diagram's 9 points (11 for the name line) at this density,
// 1.5 times its height at 96 dpi when the density is 144.
TEST_F(MonitorOnScreen, BoxTextHasTheHeightThePixelDensityGives) {
    TOwnClient client("Text");
    client.Connect(1);
    TMainForm& form = ShowForm(QSize(900, 600));
    const QImage shown = Settle();
    const TBaseDisplay* hardware = form.Nets().at(0)->Hardware();
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(hardware->height(), MulDiv(130, TestDpi(), 96));

    struct TRow {
        const TDisplayLabel* Label;
        double Points;
    };
    const TRow rows[] = {{hardware->NameLabel(), 11.0},
                         {hardware->ParamLabel(2), 9.0},
                         {hardware->ValueLabel(3), 9.0}};
    const QRgb boxFill = shown.pixel(InWindow(hardware) + QPoint(hardware->width() - 3, 3));
    for (const TRow& row : rows) {
        SCOPED_TRACE(qPrintable(row.Label->Caption()));
        const QRect region(InWindow(row.Label), row.Label->size());
        const int ink = InkHeight(shown, region, boxFill);

        QFont face(QFontInfo(row.Label->font()).family());
        face.setPixelSize(qRound(row.Points * TestDpi() / 72.0));
        QImage reference(region.size() * 2, QImage::Format_RGB32);
        reference.fill(Qt::white);
        {
            QPainter painter(&reference);
            painter.setFont(face);
            painter.setPen(Qt::black);
            painter.drawText(reference.rect(), Qt::AlignLeft | Qt::AlignTop,
                             row.Label->ShownText());
        }
        const int expected = InkHeight(reference, reference.rect(), qRgb(255, 255, 255));
        ASSERT_GT(expected, 0);
        EXPECT_NEAR(ink, expected, 1);
        // The label is high enough for its text: nothing is cut at the bottom.
        EXPECT_LE(QFontMetrics(row.Label->font()).ascent() + 1, row.Label->height());
    }
}

// Every text a box can show, in English and in German, fits its label in every view: at 96 dpi,
// for which the label widths are laid out, and at higher densities alike.
TEST_F(MonitorOnScreen, NoBoxLabelIsElidedInAnyView) {
    TOwnClient top("Tool");
    TOwnClient client("Body");
    client.Connect(1);
    TMainForm& form = ShowForm();

    auto expectNothingElided = [&form](const char* what) {
        for (const auto& net : form.Nets()) {
            std::vector<const TBaseDisplay*> boxes{net.get()};
            if (net->Hardware())
                boxes.push_back(net->Hardware());
            for (const TClientDisplay* box : net->Clients())
                boxes.push_back(box);
            for (const TBaseDisplay* box : boxes) {
                std::vector<const TDisplayLabel*> labels{box->NameLabel()};
                for (int row = 1; row <= TBaseDisplay::RowCount; ++row) {
                    labels.push_back(box->ParamLabel(row));
                    labels.push_back(box->ValueLabel(row));
                }
                for (const TDisplayLabel* label : labels) {
                    if (label != nullptr) {
                        EXPECT_EQ(label->ShownText(), label->Caption())
                            << what << ": " << label->width() << " px";
                    }
                }
            }
        }
    };
    // The texts the status and mode rows can take besides those the simulated channel shows.
    auto expectEveryStateFits = [&form, &expectNothingElided](const char* what) {
        auto* hardware = static_cast<TBaseDisplay*>(form.Nets().back()->Hardware());
        const TDisplayTexts& t = form.DisplayTexts();
        const QString modes[] = {t.Main_ModeNone, t.Main_ModeSlave, t.Main_ModeMaster};
        const QString states[] = {t.Main_NotInitialized, t.Main_AutoBaudrate, t.Main_Active,
                                  t.Main_Sleeping, t.Main_Shorted};
        for (const QString& mode : modes) {
            hardware->WriteInfo(4, t.Main_Mode, mode);
            expectNothingElided(what);
        }
        for (const QString& state : states) {
            hardware->WriteInfo(5, t.Main_Status, state);
            expectNothingElided(what);
        }
    };

    TKestLocalizer localizer;
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        if (std::string(language) == "German") {
            localizer.SetActive(true);
            localizer.SetLocale(1031);
        }
        for (TDisplaymode mode : {dmStatus, dmQueues, dmMsgRate, dmFilter, dmOptions, dmHandles}) {
            form.ViewAction(mode)->trigger();
            expectNothingElided(qPrintable(form.ViewAction(mode)->text()));
        }
        form.ViewAction(dmStatus)->trigger();
        expectEveryStateFits("status states");
    }
}

// The panel's message belongs to the states without a diagram: at sizes where the diagram
// leaves the panel uncovered (beside the tab, in the side margins) nothing but the panel's own
// colour shows there.
TEST_F(MonitorOnScreen, PanelMessageNeverShowsWithTheDiagram) {
    TOwnClient client("Body");
    client.Connect(1);
    TMainForm& form = ShowForm();
    TKestPanel& panel = *form.ClientPanelWidget();

    // Pixels of the panel not covered by the diagram, the tab strip (it paints its own
    // background) or the bar below it.
    auto panelOnlyPixels = [&](const QImage& shown) {
        QRegion own(QRect(InWindow(&panel), panel.size()));
        if (!form.ScrollBoxWidget()->isHidden())
            own -= QRect(InWindow(form.ScrollBoxWidget()), form.ScrollBoxWidget()->size());
        own -= QRect(InWindow(form.BottomBar()), form.BottomBar()->size());
        const TKestMDITabSet* tabs = panel.findChild<TKestMDITabSet*>();
        if (tabs != nullptr)
            own -= QRect(InWindow(tabs), tabs->size());
        std::vector<QRgb> pixels;
        for (const QRect& r : own)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (shown.valid(x, y))
                        pixels.push_back(shown.pixel(x, y));
        return pixels;
    };
    auto distinctColours = [](const std::vector<QRgb>& pixels) {
        std::vector<QRgb> colours;
        for (QRgb p : pixels)
            if (std::find(colours.begin(), colours.end(), p) == colours.end())
                colours.push_back(p);
        return colours.size();
    };

    const QSize sizes[] = {{691, 343}, {691, 115}, {691, 120}, {160, 343}, {170, 118}};
    for (const QSize& size : sizes) {
        const QSize taken = ResizeTo(size);
        SCOPED_TRACE(std::to_string(taken.width()) + "x" + std::to_string(taken.height()));
        const QImage shown = Settle();
        ASSERT_FALSE(form.ScrollBoxWidget()->isHidden());
        EXPECT_EQ(distinctColours(panelOnlyPixels(shown)), 1u);
        // Nor is it kept behind the diagram, to show wherever a size uncovers it.
        EXPECT_TRUE(form.PanelCaption().isEmpty()) << qPrintable(form.PanelCaption());
    }

    // The same look finds the message once the diagram gives way to it.
    ASSERT_TRUE(m_lin.stopManager());
    Poll();
    const QImage shown = Settle();
    ASSERT_TRUE(form.ScrollBoxWidget()->isHidden());
    EXPECT_GT(distinctColours(panelOnlyPixels(shown)), 1u);
}

// A style command leaves the window exactly as a start in that style draws it: fonts, icons,
// bars and diagram. Each style is reached from the style a start would otherwise show.
TEST_F(MonitorOnScreen, AStyleCommandLooksLikeAStartInThatStyle) {
    TOwnClient client("Body");
    client.Connect(1);
    const QSize size(760, 360);
    struct TCase {
        const char* Style;
        const char* From;
        void (TMainForm::*Command)();
    };
    const TCase cases[] = {{"Light", "Modern", &TMainForm::StyleLightExecute},
                           {"Modern", "Dark", &TMainForm::StyleModernExecute},
                           {"Dark", "Light", &TMainForm::StyleDarkExecute},
                           {"Modern", "Light", &TMainForm::StyleModernExecute}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " -> " + c.Style);
        ASSERT_TRUE(TSettings::WriteLanguageAndStyle(lnEnglish, QString::fromLatin1(c.Style)));
        ShowForm(size);
        const QImage started = Settle();
        m_form.reset();

        ASSERT_TRUE(TSettings::WriteLanguageAndStyle(lnEnglish, QString::fromLatin1(c.From)));
        TMainForm& form = ShowForm(size);
        (form.*c.Command)();
        const QImage switched = Settle();
        m_form.reset();

        const TDifference d = Compare(started, switched);
        if (d.Pixels != 0) {
            const QString stem = QDir::temp().filePath(
                QStringLiteral("monitor-style-%1-from-%2-")
                    .arg(QString::fromLatin1(c.Style), QString::fromLatin1(c.From)));
            started.save(stem + QStringLiteral("started.png"));
            switched.save(stem + QStringLiteral("switched.png"));
            ADD_FAILURE() << d.Pixels << " pixels differ, within (" << d.Bounds.x() << ", "
                          << d.Bounds.y() << ") " << d.Bounds.width() << "x"
                          << d.Bounds.height() << "; pictures in " << qPrintable(stem)
                          << "*.png";
        }
    }
}

// On a bare X server nobody maximizes the frameless window: it sizes itself to the work area of
// its monitor, whichever way it is maximized, and a restore gives it back its place.
TEST_F(MonitorOnScreen, MaximizedWithoutAWindowManagerTheWindowFillsTheWorkArea) {
    auto xGeometry = [this](QWidget* window) {
        QGuiApplication::sync();
        auto* g = xcb_get_geometry_reply(
            m_x, xcb_get_geometry(m_x, static_cast<xcb_window_t>(window->winId())), nullptr);
        const QRect r = g ? QRect(g->x, g->y, g->width, g->height) : QRect();
        std::free(g);
        return r;
    };
    auto expectAt = [&](QWidget* window, const QRect& where) {
        // The server's and the window's own idea of its place, which follows the server's.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return xGeometry(window) == where && window->geometry() == where; }, 10000))
            << "at " << xGeometry(window).x() << "," << xGeometry(window).y() << " "
            << xGeometry(window).width() << "x" << xGeometry(window).height();
    };

    struct TCase {
        const char* How;
        std::function<void(TMainForm&)> Toggle;
    };
    const TCase cases[] = {
        {"button", [](TMainForm& f) { f.TitleBar()->MaximizeButton()->click(); }},
        {"double click",
         [](TMainForm& f) { QTest::mouseDClick(f.TitleBar(), Qt::LeftButton, {}, QPoint(40, 8)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.How);
        TMainForm& form = ShowForm(QSize(640, 360));
        const QRect workArea = form.screen()->availableGeometry();
        const QRect normal = xGeometry(&form);
        c.Toggle(form);
        EXPECT_TRUE(form.isMaximized());
        expectAt(&form, workArea);
        c.Toggle(form);
        EXPECT_FALSE(form.isMaximized());
        expectAt(&form, normal);
        m_form.reset();
    }

    // A maximized state stored at the last close comes back with the work area's size.
    {
        SCOPED_TRACE("stored");
        TRegistry key(TRegistryRoot::CurrentUser);
        ASSERT_TRUE(key.OpenKey(SettingsKey, true));
        ASSERT_TRUE(key.WriteInteger(QStringLiteral("WindowState"), 2));
        key.CloseKey();
        m_form = std::make_unique<TMainForm>();
        m_form->show();
        m_form->PollTimer()->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        expectAt(m_form.get(), m_form->screen()->availableGeometry());
        m_form.reset();
        ASSERT_TRUE(key.OpenKey(SettingsKey, true));
        key.DeleteValue(QStringLiteral("WindowState"));
        key.CloseKey();
    }
}

// A client's window handle names a window on the manager's machine. The test's own window here
// stands for the one that number hits on this desktop: Kill asks it to close only when the
// manager is this machine's. With a bench the client is removed there and nothing here is
// asked, and Bring to Front is disabled with the reason.
TEST_F(MonitorOnScreen, WindowActionsOfABenchNeverReachThisDesktop) {
    const struct {
        const char* bench;
        bool windowsHere;
    } cases[] = {{"", true}, {"lab@bench-3", false}};
    const auto atom = [this](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_x, xcb_intern_atom(m_x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    };
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const auto closeRequested = [&](xcb_window_t window) {
        bool seen = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            seen = seen || ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                            message->window == window && message->data.data32[0] == deleteWindow);
            std::free(event);
        }
        return seen;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bench);
        const xcb_window_t window = xcb_generate_id(m_x);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, window, atom("WM_PROTOCOLS"),
                            XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        xcb_map_window(m_x, window);
        std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
        TClientHandle client = 0;
        ASSERT_EQ(LIN_RegisterClient("Windowed", window, &client), LinErrOk);
        ASSERT_EQ(LIN_ConnectClient(client, 1), LinErrOk);

        m_form = std::make_unique<TMainForm>();
        if (*c.bench)
            m_form->ShowBench(QString::fromLatin1(c.bench));
        m_form->show();
        m_form->PollTimer()->stop();
        m_form->PollNow(false);
        TClientDisplay* box = nullptr;
        for (const auto& net : m_form->Nets())
            for (TClientDisplay* shown : net->Clients())
                if (static_cast<TLINClientDisplay*>(shown)->Handle() == client)
                    box = shown;
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->WindowHandle(), window);
        m_form->Menus().PopupFor(box, QPoint(0, 0));
        m_form->Menus().ClientPopupMenu()->hide();
        m_form->Menus().ClientPopupMenuPopup();
        EXPECT_EQ(m_form->Commands().ClientBringToFront->isEnabled(), c.windowsHere);
        EXPECT_EQ(m_form->Commands().ClientBringToFront->toolTip() ==
                      KestLoadResString(&Main_WindowOnBench),
                  !c.windowsHere);

        m_form->Commands().ClientKill->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            char name[49] = {};
            return LIN_GetClientParam(client, ClientParamName, name, sizeof name) ==
                   LinErrBadHandle;
        })) << "the client stays registered";
        std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
        EXPECT_EQ(closeRequested(window), c.windowsHere);
        m_form.reset();
        xcb_destroy_window(m_x, window);
        xcb_flush(m_x);
    }
}

// Whether the picture's opaque pixels appear unchanged somewhere in an area of a capture: drawn
// at its own size, not resampled from another form.
bool ShowsUnchanged(const QImage& shown, const QRect& area, const QPixmap& form) {
    const QImage picture = form.toImage().convertToFormat(QImage::Format_ARGB32);
    auto drawnAt = [&](QPoint at) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (qAlpha(p) == 255 &&
                    (shown.pixel(at + QPoint(x, y)) & 0xFFFFFF) != (p & 0xFFFFFF))
                    return false;
            }
        return true;
    };
    for (int y = area.top(); y + picture.height() <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + picture.width() <= area.right() + 1; ++x)
            if (drawnAt(QPoint(x, y)))
                return true;
    return false;
}

QPixmap FormOfSize(int index, int size) {
    for (const QPixmap& form : CommandImageForms(index))
        if (form.width() == size)
            return form;
    return {};
}

// Icons grow with the text: at 1.5 and 2 times the density the tool bar and the Settings menu
// show the 36- and 48-pixel forms of their pictures as drawn, not another form scaled.
TEST_F(MonitorOnScreen, IconsTakeTheFormDrawnForTheDensity) {
    TMainForm& form = ShowForm(QSize(900, 400));
    const QImage shown = Settle();
    auto& toolbar = static_cast<TMainToolbar&>(*form.ToolbarWidget());
    const int size = MulDiv(24, TestDpi(), 96);
    EXPECT_EQ(toolbar.iconSize(), QSize(size, size));
    ASSERT_EQ(CommandImageForms(ciExit).size(), 3);
    const QPixmap exit = FormOfSize(ciExit, size);
    ASSERT_FALSE(exit.isNull()) << "no form of " << size << " pixels";
    EXPECT_EQ(exit.devicePixelRatio(), 1.0);

    auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(form.FileExitAction()));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(ShowsUnchanged(shown, QRect(InWindow(button), button->size()), exit))
        << "the tool bar";

    QMenu* menu = toolbar.SettingsMenu();
    menu->popup(toolbar.SettingsButton()->mapToGlobal(QPoint(0, toolbar.SettingsButton()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(300);
    QGuiApplication::sync();
    const QImage menuShown = CaptureWindow(m_x, static_cast<xcb_window_t>(menu->winId()));
    for (const int index : {ciLanguage, ciStyle}) {
        const QPixmap icon = FormOfSize(index, size);
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(ShowsUnchanged(menuShown, menuShown.rect(), icon)) << "menu icon " << index;
    }
    menu->hide();
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // One X server for the process, at the density the run asks for, before the toolkit
    // connects to it; the program's own font setup, as the program does it.
    TPrivateXServer server(TestDpi());
    if (server.Display().empty()) {
        std::fprintf(stderr, "Xvfb did not start: install xvfb\n");
        return 1;
    }
    Server = &server;
    qputenv("DISPLAY", QByteArray::fromStdString(server.Display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const QString fontProblem = LoadFontAliases();
    if (!fontProblem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(fontProblem));
        return 1;
    }
    // Every window starts from the defaults, and no placement is written to the user's file.
    QTemporaryDir settings;
    qputenv("KEST_USER_REGISTRY", settings.filePath(QStringLiteral("user.reg")).toLocal8Bit());
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    return RUN_ALL_TESTS();
}
