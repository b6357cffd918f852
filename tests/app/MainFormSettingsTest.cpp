/*
 * Checks that the main window's style, language and placement apply at once and come back after a
 * restart. The fixture points the machine registry at a file in a temporary directory and holds a
 * TPrivateUserRegistry, so each test starts from stored defaults. Each test opens a fresh
 * TMainForm, runs style or language commands, and checks colours, texts, icons, margins and
 * geometry. CloseAndForget closes the window the way a user does, which stores the settings, so a
 * later Open reads them back.
 */
#include "app/CommandSet.h"
#include "app/ImageLists.h"
#include "app/Main.h"
#include "app/MainToolbar.h"
#include "app/Settings.h"
#include "app/TitleBarPanel.h"
#include "controls/KestColor.h"
#include "controls/KestPanel.h"
#include "display/LayoutMetrics.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"

#include "SettingsFixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace {

// Both sides are converted to ARGB32 so that only pixel values are compared, not image formats;
// the icon is taken at 24x24 pixels.
bool SameImage(const QIcon& icon, int commandImage) {
    return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32) ==
           CommandImage(commandImage).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The window without a driver: no manager is needed to see styles, texts and placement.
class MainFormSettings : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite.
    static void SetUpTestSuite() { RegisterLocalizationResStrings(); }
    void SetUp() override {
        // Keeps machine settings inside the temporary directory, and fixes LANG so the automatic
        // language resolves the same way on every machine.
        qputenv("KEST_MACHINE_REGISTRY", m_dir.filePath(QStringLiteral("machine.reg")).toLocal8Bit());
        qputenv("LANG", "en_US.UTF-8");
    }
    void TearDown() override {
        // Destroying the window first lets its destructor run while the resource strings and the
        // registry path are still set.
        m_form.reset();
        KestClearResourceStrings();
        qunsetenv("KEST_MACHINE_REGISTRY");
    }
    // An empty languageSwitch passes no switch to the constructor. The returned reference is owned
    // by m_form and stays valid until the next Open or CloseAndForget.
    TMainForm& Open(const QString& languageSwitch = {}) {
        m_form = std::make_unique<TMainForm>(languageSwitch);
        m_form->show();
        // EXPECT rather than ASSERT, so a window that is never exposed is reported but the
        // reference is still returned.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        return *m_form;
    }
    // Closes the window as the user does, which stores the settings.
    void CloseAndForget() {
        m_form->close();
        m_form.reset();
    }
    // Modern expects Transform(1) here and Dark expects Transform(6), so this margin tells the
    // styles apart.
    int BottomMargin() const {
        return m_form->ClientPanelWidget()->layout()->contentsMargins().bottom();
    }

    QTemporaryDir m_dir;
    TPrivateUserRegistry m_user;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(MainFormSettings, FirstStartIsModernEnglishAndFrameless) {
    TMainForm& form = Open();
    EXPECT_EQ(form.UIStyle(), uisModern);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.TitleBar()->height(), form.Transform(TTitleBarPanel::DefaultHeight));
    EXPECT_EQ(form.TitleBar()->Colors().Background, HexColor(0x4C5F81));
    EXPECT_TRUE(form.Commands().StyleModern->isChecked());
    EXPECT_TRUE(form.Commands().LanguageAutomatic->isChecked());
    EXPECT_TRUE(form.BottomBar()->isVisible());
    // The defaults are checked on the very first start, since the temporary registry holds no
    // stored settings.
    EXPECT_EQ(BottomMargin(), form.Transform(1));
}

TEST_F(MainFormSettings, AltSpaceOpensTheWindowMenuOverTheWholeWindow) {
    TMainForm& form = Open();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(form.TitleBar()->WindowMenu()->isVisible());
    form.TitleBar()->WindowMenu()->hide();
}

TEST_F(MainFormSettings, AStyleChangesColoursIconsLineWidthBarAndMargin) {
    TMainForm& form = Open();
    form.StyleDarkExecute();
    EXPECT_TRUE(form.Commands().StyleDark->isChecked());
    EXPECT_EQ(form.GetColor(etStatusOk), HexColor(0x49AB83));
    EXPECT_EQ(LayoutMetrics.LineWidth, form.Transform(4));
    EXPECT_TRUE(SameImage(form.Commands().HwReset->icon(), ciResetDark));
    EXPECT_TRUE(SameImage(form.Commands().ClientReset->icon(), ciResetDark));
    // Dark hides the bottom bar and widens the panel's bottom margin to 6; Modern later brings
    // back both the bar and the 1-pixel margin.
    EXPECT_FALSE(form.BottomBar()->isVisible());
    EXPECT_EQ(BottomMargin(), form.Transform(6));
    EXPECT_EQ(form.TitleBar()->Colors().PressedBackground, HexColor(0x007ACC));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0x4F, 0x5E, 0x6B));

    form.StyleLightExecute();
    EXPECT_EQ(form.GetColor(etStatusOk), HexColor(0x008000));
    // Line width is 4 in Dark and 6 in Light, both scaled through Transform.
    EXPECT_EQ(LayoutMetrics.LineWidth, form.Transform(6));
    EXPECT_TRUE(SameImage(form.Commands().HwReset->icon(), ciReset));
    EXPECT_EQ(form.TitleBar()->Colors().Background, HexColor(0x1762A1));

    form.StyleModernExecute();
    EXPECT_TRUE(form.BottomBar()->isVisible());
    EXPECT_EQ(BottomMargin(), form.Transform(1));
    // The pixel at (2, 1) of the grabbed bar carries the Modern bar colour.
    EXPECT_EQ(form.BottomBar()->grab().toImage().pixelColor(2, 1), QColor(0xFF, 0xF0, 0xD0));
}

TEST_F(MainFormSettings, GermanAtRunTimeRetranslatesAtOnce) {
    TMainForm& form = Open();
    const QString english = form.PanelCaption();
    form.LanguageGermanExecute();
    EXPECT_EQ(form.FileExitAction()->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(static_cast<TMainToolbar*>(form.ToolbarWidget())->FileSettings()->text(),
              QStringLiteral("Einstellungen"));
    EXPECT_TRUE(form.Commands().LanguageGerman->isChecked());
    EXPECT_TRUE(SameImage(form.Commands().LanguageGerman->icon(), ciGermanChosen));
    form.LanguageEnglishExecute();
    EXPECT_EQ(form.FileExitAction()->text(), QStringLiteral("Exit"));
    // Switching back must give exactly the English caption read before German, not just some
    // retranslated text.
    EXPECT_EQ(form.PanelCaption(), english);
    EXPECT_TRUE(SameImage(form.Commands().LanguageEnglish->icon(), ciEnglishChosen));
}

TEST_F(MainFormSettings, DarkGermanAndThePlaceSurviveARestart) {
    TMainForm& form = Open();
    form.StyleDarkExecute();
    form.LanguageGermanExecute();
    // The position is offset from the screen's own origin, so the window stays on the screen
    // wherever that screen lies.
    form.setGeometry(form.screen()->geometry().left() + 40, form.screen()->geometry().top() + 30,
                     500, 320);
    const QRect placed = form.geometry();
    CloseAndForget();

    TMainForm& again = Open();
    EXPECT_EQ(again.UIStyle(), uisDark);
    EXPECT_EQ(again.Language(), lnGerman);
    EXPECT_EQ(again.FileExitAction()->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(again.geometry(), placed);
}

// Windows of several benches each open where that bench's window was last, not on top of
// each other; names that differ only in the user or the socket are different benches.
TEST_F(MainFormSettings, EachBenchKeepsItsOwnPlace) {
    // The empty name stands for the window without a bench, so ShowBench is skipped for it.
    const QString benches[] = {QString(), QStringLiteral("u1@bench"), QStringLiteral("u2@bench"),
                               QStringLiteral("bench:/run/a.sock"), QStringLiteral("[fe80::1]")};
    std::vector<QRect> placed;
    int step = 0;
    for (const QString& bench : benches) {
        m_form = std::make_unique<TMainForm>();
        if (!bench.isEmpty())
            m_form->ShowBench(bench);
        m_form->show();
        const QRect screen = m_form->screen()->geometry();
        // Each step shifts position and width, so no two rectangles match; step 2, for example,
        // gives (left+80, top+70) at 440x300.
        m_form->setGeometry(screen.left() + 20 + 30 * step, screen.top() + 20 + 25 * step,
                            420 + 10 * step, 300);
        ++step;
        placed.push_back(m_form->geometry());
        CloseAndForget();
    }
    // The benches reopen in the same order, so placed[i] is the rectangle recorded for benches[i].
    for (size_t i = 0; i < std::size(benches); ++i) {
        SCOPED_TRACE(qPrintable(benches[i]));
        m_form = std::make_unique<TMainForm>();
        if (!benches[i].isEmpty())
            m_form->ShowBench(benches[i]);
        m_form->show();
        EXPECT_EQ(m_form->geometry(), placed[i]);
        if (!benches[i].isEmpty()) {
            EXPECT_TRUE(m_form->windowTitle().endsWith(benches[i]));
        }
        CloseAndForget();
    }
}

TEST_F(MainFormSettings, AnUnknownStoredStyleOpensModernAndTheSwitchIsStored) {
    {
        TRegistry key = m_user.Key();
        // "Classic" is not a style the window knows, so it must fall back to Modern.
        key.WriteString(QStringLiteral("UIStyle"), QStringLiteral("Classic"));
    }
    TMainForm& form = Open(QStringLiteral("de"));
    EXPECT_EQ(form.UIStyle(), uisModern);
    EXPECT_EQ(form.FileExitAction()->text(), QStringLiteral("Beenden"));
    CloseAndForget();
    // Closing must store both the German language from the switch and the Modern style that
    // replaced the unknown one.
    EXPECT_EQ(TSettings::ReadLanguage(), lnGerman);
    EXPECT_EQ(TSettings::ReadUIStyleName(), QStringLiteral("Modern"));
}

} // namespace
