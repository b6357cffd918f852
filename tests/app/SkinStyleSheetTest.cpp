/*
 * Checks that SkinStyleSheet turns skin data into a Qt style sheet. Each widget state gets its
 * selector with the skin's colour, and entries without a colour produce no rule. Real widgets
 * painted with the sheet must show the skin's body colours, for all three skin resources.
 */
#include "app/SkinStyleSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

namespace {

TEST(SkinStyleSheet, CarriesTheSkinsColoursPerWidgetState) {
    const QString sheet = SkinStyleSheet(TSkinData::FromResource(QStringLiteral("STYLE_MODERN")));
    struct Case {
        const char* selector;
        const char* declaration;
    };
    // Only the first line that starts with each selector is searched. So both QMenu declarations
    // must sit on the same rule line.
    const Case cases[] = {
        {"QToolBar {", "background-color: #bcc7d8;"},
        {"QToolBar QToolButton:hover {", "background-color: #fff0d0;"},
        {"QToolBar QToolButton:pressed {", "background-color: #ffe8a6;"},
        {"QToolBar QToolButton:checked {", "background-color: #ffefbb;"},
        {"QToolBar QToolButton:checked:hover {", "background-color: #ffffff;"},
        {"QMenu {", "background-color: #dce1e8;"},
        {"QMenu {", "border: 1px solid #c0c0c0;"},
        {"QMenu::item:selected {", "background-color: #fff0d0;"},
        {"QStatusBar {", "background-color: #293955;"},
        {"QStatusBar {", "color: #ffffff;"},
        {"QToolBar::separator {", "background-color: #8591a2;"},
    };
    const QStringList lines = sheet.split(u'\n');
    for (const Case& c : cases) {
        // Selectors are matched at the start of a line, so a line such as "QToolBar
        // QToolButton:hover {" is not found for the shorter "QToolBar {".
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(QLatin1String(c.selector));
        });
        ASSERT_NE(line, lines.end()) << c.selector << "\n" << sheet.toStdString();
        EXPECT_TRUE(line->contains(QLatin1String(c.declaration))) << line->toStdString();
    }
}

TEST(SkinStyleSheet, EntriesWithoutColourAreLeftToTheWidgetStyle) {
    // Only the Normal.Body colour is set. $00030201 comes out as #010203, low byte first, and the
    // clNone entries add nothing to the sheet.
    const TSkinData bare = TSkinData::Parse(
        {QStringLiteral("[Skin]"), QStringLiteral("Name=Bare"), QStringLiteral("[StatusBar]"),
         QStringLiteral("Normal.Body=1, $00030201, clNone, clNone, clNone")});
    EXPECT_EQ(SkinStyleSheet(bare), QStringLiteral("QStatusBar { background-color: #010203; }\n"));
}

TEST(SkinStyleSheet, PaintsTheToolBarAndStatusBar) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // A QApplication is created inside this test because showing and grabbing widgets needs one;
    // argc and argv stay alive for its whole life.
    QApplication app(argc, argv);
    for (const char* resource : {"STYLE_LIGHT", "STYLE_MODERN", "STYLE_DARK"}) {
        SCOPED_TRACE(resource);
        const TSkinData skin = TSkinData::FromResource(QString::fromLatin1(resource));
        QMainWindow window;
        window.setStyleSheet(SkinStyleSheet(skin));
        QToolBar* toolbar = window.addToolBar(QStringLiteral("bar"));
        toolbar->addAction(QStringLiteral("x"));
        window.statusBar()->showMessage(QStringLiteral(" "));
        window.resize(300, 120);
        window.show();
        const QImage bar = toolbar->grab().toImage();
        const QImage status = window.statusBar()->grab().toImage();
        // The toolbar is sampled near its right end, past its single action button, so the pixel
        // is the bar's own background.
        EXPECT_EQ(FromQColor(bar.pixelColor(bar.width() - 3, bar.height() / 2)),
                  skin.BodyColor(QStringLiteral("Toolbar"), sksNormal));
        EXPECT_EQ(FromQColor(status.pixelColor(status.width() / 2, status.height() / 2)),
                  skin.BodyColor(QStringLiteral("StatusBar"), sksNormal));
    }
}

} // namespace
