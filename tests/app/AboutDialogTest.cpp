/*
 * Builds the About dialog, first in English and then with the localizer active, and checks its
 * label texts, window size and child geometry. It also checks how the link labels look on hover,
 * which addresses they hand to the desktop, and which keys close the dialog. Children are looked
 * up by object name. URL opening goes to a local slot through QDesktopServices handlers.
 */
#include "app/DlgAbout.h"

#include "controls/KestLabel.h"
#include "localization/KestLocalizer.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <QDesktopServices>
#include <QLabel>
#include "controls/KestButton.h"
#include "controls/KestImageList.h" // KestButton.h holds a QPointer to it
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Receives what the dialog asks the desktop to open, instead of a browser or mail program.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls the handler by slot name ("Open"), so this must stay a slot with
    // exactly this name, and the class needs Q_OBJECT and the .moc include at the end.
    void Open(const QUrl& url) { opened.append(url); }
};

class AboutDialog : public ::testing::Test {
protected:
    // Strings are cleared in both SetUp and TearDown, so strings loaded by one test, such as the
    // localized run, never carry over into the English expectations of another.
    void SetUp() override {
        RegisterLocalizationResStrings();
        KestClearResourceStrings();
    }
    void TearDown() override { KestClearResourceStrings(); }

    // A missing child gives a readable "<missing name>" value, so the comparison fails and names
    // the label instead of dereferencing null.
    static QString Text(const TAboutDialog& dialog, const char* name) {
        const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }
};

// The link labels change this palette role on hover, so reading it shows their current state.
QColor TextColor(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

} // namespace

TEST_F(AboutDialog, EnglishTextsAndPlaces) {
    TAboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "About");
    EXPECT_EQ(Text(dialog, "Version"), "Version");
    // The version label is the version text, two spaces, then the platform suffix in parentheses.
    EXPECT_EQ(Text(dialog, "VersionLabel"), "3.1.1.269  (" + TAboutDialog::PlatformSuffix() + ")");
    EXPECT_EQ(Text(dialog, "CopyrightLabel"), QString::fromUtf8("Copyright \u00A9 2026 Test"));
    EXPECT_EQ(Text(dialog, "RightsLabel"), "All rights reserved.");
    EXPECT_EQ(Text(dialog, "SupportLabel"), "Support and technical information:");
    EXPECT_EQ(Text(dialog, "Address1"), "Kestwerk GmbH");
    EXPECT_EQ(Text(dialog, "Label9"), "Web:");
    EXPECT_EQ(Text(dialog, "Label5"), "E-Mail:");
    EXPECT_EQ(Text(dialog, "kestLabel2"), TAboutDialog::SupportAddress);

    // The offscreen screen has 96 dpi: the design's pixels hold as they are.
    EXPECT_EQ(dialog.size(), QSize(410, 350));
    EXPECT_EQ(dialog.findChild<QLabel*>("CopyrightLabel")->pos(), QPoint(103, 118));
    EXPECT_EQ(dialog.findChild<QLabel*>("kestLabel1")->pos(), QPoint(147, 239));
    EXPECT_EQ(dialog.findChild<TKestButton*>("Button1")->geometry(), QRect(309, 301, 75, 23));
    // The image label must have a pixmap loaded; only its presence is checked, not its content.
    EXPECT_FALSE(dialog.findChild<QLabel*>("Image")->pixmap().isNull());
}

TEST_F(AboutDialog, GermanTranslatesWhatIsTranslatable) {
    TKestLocalizer localizer;
    localizer.SetActive(true);
    localizer.SetLocale(1031);
    TAboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("\u00DCber"));
    EXPECT_EQ(Text(dialog, "RightsLabel"), "Alle Rechte vorbehalten.");
    EXPECT_EQ(Text(dialog, "SupportLabel"), QString::fromUtf8("Support und technische Unterst\u00FCtzung:"));
    EXPECT_EQ(Text(dialog, "CopyrightLabel"), QString::fromUtf8("Copyright \u00A9 2026 Test"));
    EXPECT_EQ(Text(dialog, "Version"), "Version");
    EXPECT_EQ(Text(dialog, "Label9"), "Web:");
    EXPECT_EQ(Text(dialog, "Label5"), "E-Mail:");
}

TEST_F(AboutDialog, AProgramWithoutVersionShowsAQuestionMark) {
    // Both a program that exists without version data and a path that does not exist give "?".
    EXPECT_EQ(TAboutDialog::VersionText("/bin/true"), "?");
    EXPECT_EQ(TAboutDialog::VersionText("/nonexistent"), "?");
}

TEST_F(AboutDialog, LinksLightUpAndOpenTheirAddresses) {
    TAboutDialog dialog;
    auto* web = dialog.findChild<TKestLabel*>("kestLabel1");
    auto* mail = dialog.findChild<TKestLabel*>("kestLabel2");
    // This is an assertion, so the test stops before the lines below dereference a null label.
    ASSERT_TRUE(web && mail);
    EXPECT_EQ(web->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(TextColor(web), QColor(0x94, 0xB2, 0xCC));

    // Enter and Leave events are sent straight to the label, so hover styling is tested without
    // moving a real pointer.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(web, &enter);
    EXPECT_EQ(TextColor(web), QColor(0xFF, 0x81, 0x18));
    EXPECT_TRUE(web->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(web, &leave);
    EXPECT_EQ(TextColor(web), QColor(0x94, 0xB2, 0xCC));
    EXPECT_FALSE(web->font().underline());

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    QDesktopServices::setUrlHandler("mailto", &catcher, "Open");
    dialog.show();
    QTest::mouseClick(web, Qt::LeftButton);
    QTest::mouseClick(mail, Qt::LeftButton);
    // The handlers are removed before the assertions below: an early return would otherwise leave
    // them pointing at the destroyed catcher.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(catcher.opened.size(), 2);
    // The URLs arrive in click order: web first, then mail.
    EXPECT_EQ(catcher.opened[0], QUrl(TAboutDialog::WebAddress));
    EXPECT_EQ(catcher.opened[1], QUrl(QString("mailto:") + TAboutDialog::SupportAddress));
}

TEST_F(AboutDialog, EnterAndEscapeCloseWithOk) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        TAboutDialog dialog;
        dialog.show();
        QTest::keyClick(&dialog, key);
        EXPECT_FALSE(dialog.isVisible()) << key;
        // Escape is expected to accept the dialog too, not to reject it as a plain QDialog would.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << key;
    }
}

#include "AboutDialogTest.moc"
