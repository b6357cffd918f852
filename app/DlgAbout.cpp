/*
 * Builds the About dialog by hand at fixed positions given in 96-dpi pixels, scaled to the
 * parent's screen density through Scaled. The order of construction matters: the density is taken
 * in the initializer list so every later Scaled call uses it; CreateControls places the artwork,
 * labels, links and button, then FormCreate fills the language-dependent texts and sizes the
 * labels to them, and only then is the dialog fixed in size and centered. The links open the web
 * page and a new mail message through the desktop.
 */
#include "app/DlgAbout.h"

#include "controls/KestButton.h"
#include "controls/KestImageList.h" // KestButton.h holds a QPointer to it
#include "controls/KestColor.h"
#include "controls/KestLabel.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizationResStrings.h"
#include "utils/FileVersion.h"
#include "utils/KestFileUtils.h"
#include "utils/ProgramVersion.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>

// The artwork is compiled into this library; a static library's resources need registering
// (outside any namespace, where the resource's initializer is declared).
static void RegisterArtwork() {
    // A function-local static is initialized once, even when several threads get here, so every
    // dialog after the first skips the registration.
    static const bool registered = [] {
        Q_INIT_RESOURCE(about);
        return true;
    }();
    (void)registered;
}

namespace {

// The maker's name and the texts that stay English in every language.
const char* const CompanyName = "Kestwerk GmbH";
// These captions are shown as written and never looked up among the resource strings.
const char* const VersionCaption = "Version";
const char* const WebCaption = "Web:";
const char* const MailCaption = "E-Mail:";
const char* const OkCaption = "OK";

// The link colour at rest and under the mouse; AddLink gives both to each link.
constexpr TColor LinkColor = HexColor(0x94B2CC);
constexpr TColor LinkHotColor = HexColor(0xFF8118);

// Design size of the client area and of the button, in pixels at 96 dpi.
constexpr int ClientWidth = 410;
// The artwork label is stretched to this same size, so it covers the whole client area.
constexpr int ClientHeight = 350;

// Prefers the parent's screen, falls back to the primary screen, and to 96 when there is no screen
// at all; the logical density is rounded, so 144 at 150 % scaling.
int ScreenPixelsPerInch(const QWidget* parent) {
    const QScreen* screen = parent != nullptr && parent->screen() != nullptr
                                ? parent->screen()
                                : QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
}

} // namespace

const char* const TAboutDialog::WebAddress = "https://www.kestwerk.example/";
const char* const TAboutDialog::SupportAddress = "support@kestwerk.example";

TAboutDialog::TAboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nPixelsPerInch(ScreenPixelsPerInch(parent)) {
    setObjectName(QStringLiteral("AboutDialog"));
    // The dialog's base font; the labels take their own.
    QFont base(QStringLiteral("Segoe UI"));
    // A pixel size has to be scaled by hand: 11 at 96 dpi becomes 22 at 192 dpi.
    base.setPixelSize(Scaled(11));
    setFont(base);
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, Qt::black);
    setPalette(colors);

    CreateControls();
    FormCreate();

    // The size is fixed only after all controls exist; the dialog cannot be resized by the user.
    setFixedSize(Scaled(ClientWidth), Scaled(ClientHeight));
    const QScreen* screen = parent != nullptr && parent->screen() != nullptr
                                ? parent->screen()
                                : QGuiApplication::primaryScreen();
    // Centers on the whole screen geometry, not on the parent: a 410 by 350 dialog on a 1920 by
    // 1080 screen at the origin moves to (755, 365), the screen's center (959, 539) minus the
    // rectangle's center (204, 174).
    if (screen != nullptr)
        move(screen->geometry().center() - rect().center());
}

// Converts a 96-dpi design value to the screen: 75 at 192 dpi gives 150.
int TAboutDialog::Scaled(int value) const { return MulDiv(value, m_nPixelsPerInch, 96); }

QLabel* TAboutDialog::AddLabel(const QString& text, int left, int top, bool bold) {
    auto* label = new QLabel(text, this);
    QFont font(QStringLiteral("Tahoma"));
    // A point size, unlike the pixel size of the dialog's font, is converted for the screen by the
    // toolkit, so it is not passed through Scaled.
    font.setPointSize(8);
    font.setBold(bold);
    label->setFont(font);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colors);
    // Plain text, so any markup characters in a resource string are shown literally.
    label->setTextFormat(Qt::PlainText);
    label->move(Scaled(left), Scaled(top));
    return label;
}

TKestLabel* TAboutDialog::AddLink(const QString& text, int left, int top) {
    auto* link = new TKestLabel(text, this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    link->setFont(font);
    link->setTextFormat(Qt::PlainText);
    link->setCursor(Qt::PointingHandCursor);
    link->SetFontColor(LinkColor);
    link->SetHotFontColor(LinkHotColor);
    link->SetHotTrack(true);
    link->move(Scaled(left), Scaled(top));
    return link;
}

void TAboutDialog::CreateControls() {
    // The picture first: later children lie above it.
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    // Must come before the pixmap is loaded, or the resource path is not yet known and the label
    // stays empty.
    RegisterArtwork();
    Image->setPixmap(QPixmap(QStringLiteral(":/AboutBackground")));
    Image->setScaledContents(true);
    Image->setGeometry(0, 0, Scaled(ClientWidth), Scaled(ClientHeight));

    // Positions are 96-dpi design values; a caption and its value share a row by their common top,
    // caption at 103 and value further right.
    Version = AddLabel(QString::fromLatin1(VersionCaption), 103, 98, true);
    VersionLabel = AddLabel(QString(), 151, 98, true);
    CopyrightLabel = AddLabel(QString(), 103, 118);
    RightsLabel = AddLabel(QString(), 103, 133);
    SupportLabel = AddLabel(QString(), 103, 169, true);
    Address1 = AddLabel(QString::fromLatin1(CompanyName), 103, 189);
    StreetLabel = AddLabel(QString(), 103, 204);
    CityLabel = AddLabel(QString(), 103, 219);
    Label9 = AddLabel(QString::fromLatin1(WebCaption), 103, 239);
    Label5 = AddLabel(QString::fromLatin1(MailCaption), 103, 254);

    QString site = QString::fromLatin1(WebAddress);
    // Removes the scheme and every slash so the link shows only the host name; clicking still
    // opens the full address.
    site.remove(QStringLiteral("https://")).remove(QLatin1Char('/'));
    kestLabel1 = AddLink(site, 147, 239);
    kestLabel2 = AddLink(QString::fromLatin1(SupportAddress), 147, 254);
    connect(kestLabel1, &TKestLabel::Clicked, this, &TAboutDialog::kestLabel1Click);
    connect(kestLabel2, &TKestLabel::Clicked, this, &TAboutDialog::kestLabel2Click);

    // The default button (Enter) and the cancel button (Escape) at once; both end with OK.
    Button1 = new TKestButton(QString::fromLatin1(OkCaption), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(Scaled(309), Scaled(301), Scaled(75), Scaled(23));
    Button1->SetDefault(true);
    Button1->SetCancel(true);
    Button1->SetModalResult(QDialog::Accepted);

    // The two lists pair up by index; the loop runs over named, so names must hold at least as
    // many entries in the same order, or a label gets a wrong name or the loop reads past the
    // array.
    const QList<QLabel*> named = {Version,  VersionLabel, CopyrightLabel, RightsLabel,
                                  SupportLabel, Address1, StreetLabel, CityLabel,
                                  Label9, Label5, kestLabel1, kestLabel2};
    const char* names[] = {"Version",  "VersionLabel", "CopyrightLabel", "RightsLabel",
                           "SupportLabel", "Address1", "StreetLabel", "CityLabel",
                           "Label9", "Label5", "kestLabel1", "kestLabel2"};
    for (qsizetype i = 0; i < named.size(); ++i)
        named[i]->setObjectName(QString::fromLatin1(names[i]));
}

void TAboutDialog::FormCreate() {
    const QString self = QString::fromStdString(OwnFileName());
    VersionLabel->setText(VersionText(self));
    setWindowTitle(KestLoadResString(&DlgAbout_Caption));
    CopyrightLabel->setText(KestLoadResString(&DlgAbout_Copyright) +
                            TKestFileUtils::GetCopyright(self));
    RightsLabel->setText(KestLoadResString(&DlgAbout_Rights));
    SupportLabel->setText(KestLoadResString(&DlgAbout_Support));
    StreetLabel->setText(KestLoadResString(&DlgAbout_Street));
    CityLabel->setText(KestLoadResString(&DlgAbout_City));
    // Labels size themselves to their texts.
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label != Image)
            label->adjustSize();
}

QString TAboutDialog::VersionText(const QString& programFile) {
    // The file name is converted to the platform's local file-name encoding before TFileVersion
    // reads it.
    const TFileVersion version = TFileVersion::Create(QFile::encodeName(programFile).toStdString());
    QString text = QString::fromStdString(version.AsString(4));
    // The platform suffix is added only to a valid version.
    if (version.m_isValid)
        text += QStringLiteral("  (") + PlatformSuffix() + QLatin1Char(')');
    return text;
}

QString TAboutDialog::PlatformSuffix() {
    // The architecture the program was built for, not that of the machine it runs on; only two
    // names are mapped, any other is returned as the toolkit reports it.
    const QString cpu = QSysInfo::buildCpuArchitecture();
    if (cpu == QLatin1String("x86_64"))
        return QStringLiteral("x64");
    if (cpu == QLatin1String("i386"))
        return QStringLiteral("x86");
    return cpu;
}

void TAboutDialog::kestLabel1Click() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(WebAddress)));
}

void TAboutDialog::kestLabel2Click() {
    // The mailto scheme makes the desktop open a new message to the support address in the mail
    // program.
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(SupportAddress)));
}
