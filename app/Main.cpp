#include "app/Main.h"

#include "app/AccessibleNames.h"
#include "app/BoxCommands.h"
#include "app/CommandKeys.h"
#include "app/CommandSet.h"
#include "app/DiagramSelection.h"
#include "app/DisplayTextsLoader.h"
#include "app/DlgAbout.h"
#include "app/ElidedLabel.h"
#include "app/FrameResizer.h"
#include "app/IdentifyTimer.h"
#include "app/ImageLists.h"
#include "app/KeyboardPreview.h"
#include "app/LINDiagram.h"
#include "app/LanguageChoice.h"
#include "app/MainToolbar.h"
#include "app/MyScrollBox.h"
#include "app/PictureCommands.h"
#include "app/PopupMenus.h"
#include "app/Settings.h"
#include "app/SnapshotPoll.h"
#include "app/StatusLine.h"
#include "app/TitleBarPanel.h"
#include "app/TopologyWatch.h"
#include "app/WindowMaximizer.h"
#include "app/WindowStyler.h"
#include "controls/KestColor.h"
#include "controls/KestImageList.h"
#include "controls/KestMDITabSet.h"
#include "controls/KestPanel.h"
#include "display/BaseDisplay.h"
#include "display/BoxToolTips.h"
#include "display/DiagramAccessibility.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"
#include "localization/KestLocalizer.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"
#include "platform/RegistryDriverCheck.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Keeps the diagram's drawing locked for as long as it lives.
class TDrawingLock {
public:
    explicit TDrawingLock(TMyScrollBox* box) : m_box(box) { m_box->LockDrawing(); }
    ~TDrawingLock() { m_box->UnlockDrawing(); }
    TDrawingLock(const TDrawingLock&) = delete;
    TDrawingLock& operator=(const TDrawingLock&) = delete;

private:
    TMyScrollBox* m_box;
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : TMainForm(QString(), parent) {}

TMainForm::TMainForm(const QString& ALanguageSwitch, QWidget* parent)
    : QMainWindow(parent), m_strCommandLineLanguage(ALanguageSwitch) {
    try {
        FormCreate();
    } catch (...) {
        // The repository must not keep a listener that never finished being built.
        ResourceStringsRepository().RemoveListener(this);
        FreeDisplay();
        throw;
    }
}

TMainForm::~TMainForm() {
    ResourceStringsRepository().RemoveListener(this);
    if (m_polling)
        LIN_SetThreadNeverWaits(0);
    // The diagram's elements are children of the diagram area; free them while it exists.
    FreeDisplay();
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void TMainForm::FormCreate() {
    m_bInitializing = true;
    InitDefaults();
    CreateComposition();
    CreateScrollBox();
    LoadSkins();
    LoadLanguageSetting();
    CheckDriverInstalled();
    LoadStyleAndPlacement();
    m_commands->HelpContents->setVisible(false);
    m_commands->UpdateCommands();
}

void TMainForm::InitDefaults() {
    m_displayMode = dmStatus;
    m_UIStyle = uisModern;
    ResourceStringsRepository().AddListener(this);
    Localizer = std::make_unique<TKestLocalizer>();
    m_languageChoice =
        std::make_unique<TLanguageChoice>(*Localizer, [this] { TranslationChanged(); });
}

void TMainForm::CreateComposition() {
    setWindowTitle(QStringLiteral("VORN Status Display"));
    QFont windowFont(QStringLiteral("Segoe UI"));
    windowFont.setPointSize(9);
    // The window's font is the program's font, so the menus take it too. It must be: a change
    // of the controls' look at run time repolishes the widgets under a style sheet (the tool
    // bar, the status bar and all in them) with the application's font in place of the one
    // they inherit from the window.
    QApplication::setFont(windowFont);
    setFont(windowFont);
    // The whole client area: tool bar, tab strip, diagram and status bar.
    resize(691, 343);

    CreateTitleBar();
    m_commands = new TCommandSet(this);
    m_menus = new TPopupMenus(*m_commands, this);
    m_boxCommands = new TBoxCommands(
        *m_commands, *m_menus, [this](bool force) { UpdateDisplay(force); }, this);
    WireCommands();
    Toolbar = new TMainToolbar(*m_commands, this);
    Toolbar->ScaleTo(PixelsPerInch());
    addToolBar(Toolbar);

    ClientPanel = new TKestPanel(this);
    ClientPanel->SetBevelOuter(bvNone);
    ClientPanel->SetParentBackground(false);
    ClientPanel->SetParentColor(true);
    setCentralWidget(ClientPanel);
    ClientPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ClientPanel, &QWidget::customContextMenuRequested, this,
            &TMainForm::ClientPanelContextPopup);
    DriverHint = new QLabel(ClientPanel);
    DriverHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DriverHint->hide();
    ClientPanel->installEventFilter(this);
    auto* layout = new QVBoxLayout(ClientPanel);
    layout->setContentsMargins(6, 6, 6, 1);
    layout->setSpacing(0);
    CreateTabStrip(layout);

    BottomPaintBox = new QWidget(ClientPanel);
    BottomPaintBox->setFixedHeight(Transform(3));
    BottomPaintBox->installEventFilter(this);

    CreateStatusBar();

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    m_poll = new TSnapshotPoll(this);
    connect(m_poll, &TSnapshotPoll::Polled, this, [this] { UpdateDisplay(false); });
    m_topologyWatch = new TTopologyWatch(*Timer1, [this] { UpdateDisplay(false); }, this);
    CreateStyler();
    m_accessibleNames = new TAccessibleNames(this, TitleBarPanel, Toolbar, MDITabSet);
    m_commandKeys = new TCommandKeys(*m_commands, *Toolbar, this);
}

// The window draws its own caption bar in the style's colours; the platform moves and resizes
// the frameless window on request.
void TMainForm::CreateTitleBar() {
    setWindowFlag(Qt::FramelessWindowHint, true);
    TitleBarPanel = new TTitleBarPanel(this);
    TitleBarPanel->SetBarHeight(Transform(TTitleBarPanel::DefaultHeight));
    setMenuWidget(TitleBarPanel);
    new TWindowMaximizer(this);
    FrameResizer = new TFrameResizer(this);
    FrameResizer->SetBorderWidth(Transform(TFrameResizer::DefaultBorder));
    // The smallest window that still shows its caption buttons and a line of the diagram.
    setMinimumSize(Transform(240), Transform(TTitleBarPanel::DefaultHeight + 34 + 24 + 80));
}

void TMainForm::CreateStyler() {
    TStyledWindowParts parts;
    parts.Window = this;
    parts.TitleBar = TitleBarPanel;
    parts.Resizer = FrameResizer;
    parts.Toolbar = Toolbar;
    parts.ClientPanel = ClientPanel;
    parts.BottomBar = BottomPaintBox;
    parts.Transform = [this](int cx) { return Transform(cx); };
    parts.TabSet = MDITabSet;
    parts.SetResetImageIndex = [this](int index) { SetResetImageIndex(index); };
    parts.SetUIStyle = [this](TUIStyle style, const TStyleSources& sources) {
        SetUIStyle(style, sources);
    };
    parts.AfterStyleChange = [this] { AfterStyleChange(); };
    m_styler = std::make_unique<TWindowStyler>(std::move(parts));
}

void TMainForm::ShowBench(const QString& AName) {
    m_benchName = AName;
    setWindowTitle(QStringLiteral("VORN Status Display \u2014 %1").arg(AName));
    if (TKestMDITab* usb = MDITabSet->Tabs().Items(0))
        usb->SetText(QStringLiteral("USB \u2014 %1").arg(AName));
    m_menus->SetClientWindowsElsewhere(!AName.isEmpty());
    m_boxCommands->Identifier().SetAskOffThread(!AName.isEmpty());
    RestorePlacement();
}

// The one-tab strip above the diagram; choosing its tab has no effect.
void TMainForm::CreateTabStrip(QVBoxLayout* layout) {
    ObjectImages = new TKestImageList(ObjectImageSize(), this);
    for (int i = 0; i < ObjectImageCount; ++i)
        ObjectImages->Add(ObjectImage(i));
    MDITabSet = new TKestMDITabSet(ClientPanel);
    MDITabSet->SetImages(ObjectImages);
    MDITabSet->SetStartMargin(0);
    MDITabSet->SetParentBackground(false);
    TKestMDITab* usb = MDITabSet->Tabs().Add();
    usb->SetImageIndex(oiHardware);
    usb->SetText(QStringLiteral("USB"));
    // Laid out for 96 dpi, then scaled to the screen's density.
    MDITabSet->ChangeScale(PixelsPerInch(), 96);
    MDITabSet->setFixedHeight(Transform(24));
    layout->addWidget(MDITabSet);
}

void TMainForm::CreateStatusBar() {
    InfoLabel = new TElidedLabel(this);
    InfoLabel->setFixedHeight(Transform(20));
    statusBar()->setFixedHeight(Transform(24));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(InfoLabel, 1);
    m_statusAnnouncer = std::make_unique<TStatusAnnouncer>(statusBar());
}

// Connects every command to its Execute handler and registers its Update handler.
void TMainForm::WireCommands() {
    TCommandSet& c = *m_commands;
    connect(c.FileExit, &QAction::triggered, this, &TMainForm::FileExitExecute);
    connect(c.ViewGroup, &QActionGroup::triggered, this, &TMainForm::ViewExecute);
    for (QAction* view : c.ViewCommands())
        c.OnUpdate(view, [this] { ViewUpdate(); });
    connect(c.HelpAbout, &QAction::triggered, this, &TMainForm::HelpAboutExecute);
    WireSettingsCommands();
}

void TMainForm::WireSettingsCommands() {
    TCommandSet& c = *m_commands;
    for (QAction* command : {c.LanguageAutomatic, c.LanguageEnglish, c.LanguageGerman, c.StyleLight,
                             c.StyleModern, c.StyleDark})
        command->setEnabled(true);
    // A stored language none of the commands stands for checks none of them.
    c.LanguageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    connect(c.LanguageAutomatic, &QAction::triggered, this, &TMainForm::LanguageAutomaticExecute);
    connect(c.LanguageEnglish, &QAction::triggered, this, &TMainForm::LanguageEnglishExecute);
    connect(c.LanguageGerman, &QAction::triggered, this, &TMainForm::LanguageGermanExecute);
    connect(c.StyleLight, &QAction::triggered, this, &TMainForm::StyleLightExecute);
    connect(c.StyleModern, &QAction::triggered, this, &TMainForm::StyleModernExecute);
    connect(c.StyleDark, &QAction::triggered, this, &TMainForm::StyleDarkExecute);
    c.OnUpdate(c.LanguageAutomatic, [this, &c] {
        c.LanguageAutomatic->setChecked(m_languageChoice->AutomaticChecked());
    });
    c.OnUpdate(c.LanguageEnglish,
               [this, &c] { c.LanguageEnglish->setChecked(m_languageChoice->EnglishChecked()); });
    c.OnUpdate(c.LanguageGerman,
               [this, &c] { c.LanguageGerman->setChecked(m_languageChoice->GermanChecked()); });
    c.OnUpdate(c.StyleLight, [this, &c] { c.StyleLight->setChecked(m_UIStyle == uisLight); });
    c.OnUpdate(c.StyleModern, [this, &c] { c.StyleModern->setChecked(m_UIStyle == uisModern); });
    c.OnUpdate(c.StyleDark, [this, &c] { c.StyleDark->setChecked(m_UIStyle == uisDark); });
}

void TMainForm::CreateScrollBox() {
    ScrollBox = new TMyScrollBox(*this, ClientPanel);
    // While the diagram gives way to the panel's message, the tab strip and the bar below keep
    // their places.
    QSizePolicy policy = ScrollBox->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ScrollBox->setSizePolicy(policy);
    auto* layout = static_cast<QVBoxLayout*>(ClientPanel->layout());
    layout->addWidget(ScrollBox, 1);
    layout->addWidget(BottomPaintBox);
    // The default control font of the platform the boxes were laid out on. Point sizes already
    // follow the screen's pixel density; only pixel sizes go through Transform.
    QFont areaFont(QStringLiteral("Segoe UI"));
    areaFont.setPointSize(9);
    ScrollBox->Content()->setFont(areaFont);
    connect(ScrollBox->Content(), &TDiagramContent::EmptyAreaMouseDown, this,
            [this](QMouseEvent*) { ScrollBoxMouseDown(); });
    connect(ScrollBox->Content(), &TDiagramContent::EmptyAreaContextMenu, this,
            &TMainForm::ScrollBoxContextPopup);
    DiagramAccessibility::Install();
    DiagramAccessibility::MarkDiagramArea(ScrollBox->Content());
    m_toolTips = new TBoxToolTips(*this, ScrollBox->Content());
    m_pictureCommands = new TPictureCommands(*m_commands, *ScrollBox, *this,
                                             [this] { return PixelsPerInch(); }, this);
    m_selection = std::make_unique<TDiagramSelection>(*ScrollBox);
    m_diagram = std::make_unique<TLINDiagram>(*this, *ScrollBox);
    m_keyboard =
        new TKeyboardPreview(*this, *ScrollBox->Content(), *m_selection, *m_menus, *m_commands);
}

void TMainForm::LoadSkins() {
    m_styleCommands.LoadSkins();
}

void TMainForm::LoadLanguageSetting() {
    m_languageChoice->LoadLanguageSetting(m_strCommandLineLanguage);
    LanguageUpdate();
}

void TMainForm::CheckDriverInstalled() {
    m_fDeviceFound = IsDriverInstalled();
    UpdatePanelCaption();
}

// One line below the panel's centred message.
void TMainForm::PlaceDriverHint() {
    const int lineHeight = QFontMetrics(ClientPanel->font()).height();
    const QRect area = ClientPanel->rect();
    DriverHint->setGeometry(area.left(), area.center().y() + lineHeight, area.width(),
                            DriverHint->sizeHint().height());
}

void TMainForm::LoadStyleAndPlacement() {
    ApplyStyleByName(TSettings::ReadUIStyleName());
    RestorePlacement();
}

void TMainForm::RestorePlacement() {
    m_windowRestore.InitWindowRestore(PlacementKey());
    // The first-start size is laid out for 96 dpi; at a higher density the same window would
    // hide tool-bar commands behind the overflow button.
    m_windowRestore.SetDefaultWindowSize(Transform(800), Transform(400));
    m_windowRestore.RestoreWindow(this);
}

// Each bench's window has a place of its own, so windows of several benches do not all open
// on top of each other. Key names take no backslash, and brackets would end a section of the
// settings file.
QString TMainForm::PlacementKey() const {
    if (m_benchName.isEmpty())
        return SettingsKey;
    QString name = m_benchName;
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('['), QLatin1Char(']')})
        name.replace(c, QLatin1Char('_'));
    return SettingsKey + QStringLiteral("\\Benches\\") + name;
}

void TMainForm::ApplyStyleByName(const QString& AName) {
    m_styleCommands.ApplyStyleByName(AName, *m_styler);
    m_commands->UpdateCommands();
}

void TMainForm::SaveSettings() {
    TSettings::WriteLanguageAndStyle(m_languageChoice->Language(), GetUIStyleName());
    m_windowRestore.InitWindowRestore(PlacementKey());
    m_windowRestore.SaveWindow(this);
}

// ---------------------------------------------------------------------------------------------
// Language and style commands

void TMainForm::LanguageAutomaticExecute() {
    m_languageChoice->LanguageAutomaticExecute();
    AfterLanguageCommand();
}

void TMainForm::LanguageEnglishExecute() {
    m_languageChoice->LanguageEnglishExecute();
    AfterLanguageCommand();
}

void TMainForm::LanguageGermanExecute() {
    m_languageChoice->LanguageGermanExecute();
    AfterLanguageCommand();
}

int TMainForm::Language() const {
    return m_languageChoice->Language();
}

// The boxes and the status line take the new words at once, not only at the next poll.
void TMainForm::AfterLanguageCommand() {
    LanguageUpdate();
    if (!m_bInitializing && m_fDeviceFound)
        ShowLINInfos();
}

void TMainForm::LanguageUpdate() {
    m_commands->LanguageGerman->setIcon(
        m_styler->CommandIcon(m_languageChoice->GermanImageIndex()));
    m_commands->LanguageEnglish->setIcon(
        m_styler->CommandIcon(m_languageChoice->EnglishImageIndex()));
    m_commands->UpdateCommands();
}

void TMainForm::StyleLightExecute() {
    m_styleCommands.StyleLightExecute(*m_styler);
    m_commands->UpdateCommands();
}

void TMainForm::StyleModernExecute() {
    m_styleCommands.StyleModernExecute(*m_styler);
    m_commands->UpdateCommands();
}

void TMainForm::StyleDarkExecute() {
    m_styleCommands.StyleDarkExecute(*m_styler);
    m_commands->UpdateCommands();
}

// The colour scheme, the layout metrics and the style change together, before the rebuild.
void TMainForm::SetUIStyle(TUIStyle AStyle, const TStyleSources& ASources) {
    m_UIStyle = AStyle;
    m_colorScheme.InitColorScheme(AStyle, ASources);
    ComputeLayoutMetrics(PixelsPerInch(), 96, m_UIStyle);
    ScrollBox->SetTrailingMargin(LayoutMetrics.Margin);
    BottomPaintBox->update();
    ScrollBox->viewport()->update();
}

void TMainForm::SetResetImageIndex(int AIndex) {
    const QIcon reset = m_styler->CommandIcon(AIndex);
    m_commands->HwReset->setIcon(reset);
    m_commands->ClientReset->setIcon(reset);
}

void TMainForm::AfterStyleChange() {
    m_styler->UpdateTabImages(m_UIStyle);
    UpdateDisplay(true);
}

QToolBar* TMainForm::ToolbarWidget() const {
    return Toolbar;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_bShown) {
        m_bShown = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    m_bInitializing = false;
    if (m_fDeviceFound) {
        // From here on the UI thread draws what the library holds (the mapped snapshot, the
        // last copy); the poll asks the manager on a thread of its own.
        m_polling = true;
        LIN_SetThreadNeverWaits(1);
        UpdateDisplay(false);
        m_poll->Request();
        Timer1->start();
        m_topologyWatch->Start();
    } else {
        ScrollBox->hide();
        UpdatePanelCaption();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
    SaveSettings();
    Timer1->stop();
    if (m_polling)
        LIN_SetThreadNeverWaits(0);
    m_polling = false;
    m_topologyWatch->Stop();
    FreeDisplay();
}

void TMainForm::FileExitExecute() {
    close();
}

// A new dialog each time, so that its texts follow the current language.
void TMainForm::HelpAboutExecute() {
    TAboutDialog dialog(this);
    dialog.exec();
}

// ---------------------------------------------------------------------------------------------
// Polling

// Silent: the manager runs but did not answer the window's short call timeout, and there is
// no snapshot to read its last values from.
TMainForm::TServiceState TMainForm::CheckService() {
    TLinVersion version{};
    const TLinError result = LIN_GetVersion(&version);
    uint32_t silence = 0;
    if (result != LinErrServiceUnavailable)
        LIN_GetServiceSilence(&silence);
    // Over a far link the last copy is up to a poll and a round trip old when all is well.
    m_stall.Update(silence, uint32_t(std::max(0, 2 * m_poll->RoundTripMs())));
    if (result == LinErrServiceUnavailable)
        return TServiceState::Gone;
    return result == LinErrServiceTimeout ? TServiceState::Silent : TServiceState::Running;
}

// The refresh follows when the request is answered (TSnapshotPoll::Polled); a tick while one is
// still under way is dropped, so a slow link is asked no faster than it answers.
void TMainForm::Timer1Timer() {
    m_poll->Request();
}

void TMainForm::PollNow(bool ForceRecreation) {
    LIN_SetThreadNeverWaits(0);
    m_poll->PollHere();
    if (m_polling)
        LIN_SetThreadNeverWaits(1);
    UpdateDisplay(ForceRecreation);
}

void TMainForm::SetLinkProblemSource(std::function<QString()> ASource) {
    m_linkProblem = std::move(ASource);
}

void TMainForm::UpdateDisplay(bool ForceRecreation) {
    if (m_bInitializing || !m_fDeviceFound)
        return;
    bool rebuilt = false;
    std::optional<TDrawingLock> drawingLock;
    m_topologyWatch->PollStarting();
    const TServiceState service = CheckService();
    if (service == TServiceState::Silent) {
        // Every read would wait on it in vain: the diagram keeps what it shows.
        ShowStatusLine();
        m_commands->UpdateCommands();
        emit DisplayUpdated(false);
        return;
    }
    if (service == TServiceState::Running) {
        if (ScrollBox->isHidden()) {
            ScrollBox->show();
            UpdatePanelCaption();
        }
        const bool changed = LINConfigChanged();
        if (changed || ForceRecreation) {
            // The drawing stays locked until the new boxes show their first values: their
            // labels then change while hidden, and the whole diagram is painted once.
            drawingLock.emplace(ScrollBox);
            ScrollBox->DisableAutoRange();
            const QPoint oldPos(ScrollBox->HorzPosition(), ScrollBox->VertPosition());
            try {
                FreeDisplay();
                CreateLINDisplay(oldPos);
            } catch (...) {
                ScrollBox->EnableAutoRange();
                throw;
            }
            ScrollBox->EnableAutoRange();
            rebuilt = true;
        }
    } else if (!ScrollBox->isHidden() || m_linkProblem) {
        ScrollBox->hide();
        UpdatePanelCaption();
    }
    ShowLINInfos();
    m_toolTips->RefreshShown();
    DiagramAccessibility::AnnounceChanges(ScrollBox->Content());
    drawingLock.reset();
    m_commands->UpdateCommands();
    emit DisplayUpdated(rebuilt);
}

void TMainForm::FreeDisplay() {
    if (m_diagram)
        m_diagram->FreeDisplay();
}

void TMainForm::CreateLINDisplay(const QPoint& AOldScrollPos) {
    m_diagram->CreateLINDisplay(AOldScrollPos);
}

bool TMainForm::LINConfigChanged() {
    return m_diagram->LINConfigChanged();
}

void TMainForm::ShowLINInfos() {
    m_diagram->ShowLINInfos(m_displayMode);
    ShowStatusLine();
}

// The counts of the boxes shown, and how long the manager has not answered when it has been
// silent long enough to say so.
void TMainForm::ShowStatusLine() {
    const int total = m_diagram->ClientCount();
    const int hardwares = m_diagram->HardwareCount();
    const QString& clients = total == 1 ? m_displayTexts.Main_Client : m_displayTexts.Main_Clients;
    const QString& channels =
        hardwares == 1 ? m_displayTexts.Main_HardwareChannel : m_displayTexts.Main_HardwareChannels;
    // While the service message stands in place of the diagram, the counts of the boxes it
    // hides would tell of a state that is gone.
    const QString counts =
        ScrollBox->isHidden()
            ? KestLoadResString(&Main_DeviceManagerNotStarted)
            : FormatStatusLine(m_displayTexts.Main_StatusBarFmt, total, clients, hardwares, channels);
    m_statusAnnouncer->Say(counts);
    QString text = m_stall.Noticed() ? counts + QLatin1Char(' ') + m_stall.Text(m_stallFormat)
                                     : counts;
    if (m_poll->SlowLink())
        text += QLatin1Char(' ') + m_slowLinkFormat.arg(m_poll->RoundTripMs());
    InfoLabel->SetFullText(text);
}

const std::vector<std::unique_ptr<TLINNetDisplay>>& TMainForm::Nets() const {
    return m_diagram->Nets();
}

const std::vector<TLINHardwareDisplay*>& TMainForm::Hardwares() const {
    return m_diagram->Hardwares();
}

// ---------------------------------------------------------------------------------------------
// Texts, colours, scaling

void TMainForm::TranslationChanged() {
    m_commands->TranslationChanged();
    Toolbar->TranslationChanged();
    m_menus->TranslationChanged();
    if (m_accessibleNames)
        m_accessibleNames->TranslationChanged();
    if (m_commandKeys)
        m_commandKeys->TranslationChanged();

    UpdatePanelCaption();

    TDisplayTexts& t = m_displayTexts;
    LoadDisplayTexts(t);
    m_stallFormat = KestLoadResString(&Main_ServiceNotAnswering);
    m_slowLinkFormat = KestLoadResString(&Main_SlowLink);
    for (QAction* view : m_commands->ViewCommands())
        t.ViewNames[view->data().toInt()] = view->iconText();
}

// The caption is the state message, and only while the diagram gives way to it: the diagram
// does not cover the whole panel (the tab row, the margins), so a caption left set would show
// beside it in a small window.
void TMainForm::UpdatePanelCaption() {
    if (!ScrollBox->isHidden())
        ClientPanel->SetCaption(QString());
    else if (m_fDeviceFound)
        ClientPanel->SetCaption(KestLoadResString(&Main_DeviceManagerNotStarted));
    else
        ClientPanel->SetCaption(KestLoadResString(&Main_DriverNotInstalled));
    // Without the driver the message says how to install it; without the bench, what ssh said.
    const QString linkProblem =
        ScrollBox->isHidden() && m_fDeviceFound && m_linkProblem ? m_linkProblem() : QString();
    DriverHint->setText(linkProblem.isEmpty()
                            ? KestLoadResString(&Main_DriverInstallHint)
                            : KestLoadResString(&Main_SshProblem).arg(linkProblem));
    DriverHint->setWordWrap(!linkProblem.isEmpty());
    DriverHint->setVisible(ScrollBox->isHidden() && (!m_fDeviceFound || !linkProblem.isEmpty()));
    PlaceDriverHint();
}

int TMainForm::PixelsPerInch() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInch()) : 96;
}

int TMainForm::Transform(int cx) const {
    return MulDiv(cx, PixelsPerInch(), 96);
}

TColor TMainForm::GetColor(TElementType element) const {
    return m_colorScheme.GetColor(element);
}

QString TMainForm::UIStyleName() const {
    switch (m_UIStyle) {
    case uisLight:
        return QStringLiteral("Light");
    case uisDark:
        return QStringLiteral("Dark");
    case uisModern:
        break;
    }
    return QStringLiteral("Modern");
}

QPixmap TMainForm::ObjectImage(int index) const {
    // Every box asks for its icon when it is created; decoding the embedded image each time
    // made up a large share of a rebuild. The cache holds the decoded pixmap instead.
    const QString key = QStringLiteral("vorn-object-image-%1").arg(index);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = ::ObjectImage(index);
        if (!picture.isNull())
            QPixmapCache::insert(key, picture);
    }
    return picture;
}

QSize TMainForm::ObjectImageSize() const {
    return {16, 16};
}

QWidget* TMainForm::DiagramArea() const {
    return ScrollBox->Content();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ClientPanel && event->type() == QEvent::Resize)
        PlaceDriverHint();
    if (watched == BottomPaintBox && event->type() == QEvent::Paint) {
        QPainter painter(BottomPaintBox);
        painter.fillRect(BottomPaintBox->rect(), ToQColor(GetColor(etTopBevel)));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Selection and views

void TMainForm::OnDestroyShape(TBaseDisplay* box) {
    if (m_selection)
        m_selection->Forget(box);
}

void TMainForm::OnDisplayMouseDown(TBaseDisplay* box, QMouseEvent* event) {
    const QPoint cursor = event ? event->globalPosition().toPoint() : QCursor::pos();
    SelectDisplay(box);
    if (event && event->button() == Qt::RightButton)
        m_menus->PopupFor(box, cursor);
}

void TMainForm::ScrollBoxMouseDown() {
    SelectDisplay(nullptr);
}

void TMainForm::ScrollBoxContextPopup(const QPoint& MousePos) {
    m_menus->PopupMain(ScrollBox->Content()->mapToGlobal(MousePos));
}

void TMainForm::ClientPanelContextPopup(const QPoint& pos) {
    m_menus->PopupMain(ClientPanel->mapToGlobal(pos));
}

void TMainForm::SelectDisplay(TBaseDisplay* ADisplay) {
    m_selection->SelectDisplay(ADisplay);
}

TBaseDisplay* TMainForm::Selected() const {
    return m_selection ? m_selection->Selected() : nullptr;
}

void TMainForm::ViewExecute(QAction* action) {
    m_displayMode = static_cast<TDisplaymode>(action->data().toInt());
    UpdateDisplay(false);
    m_commands->UpdateCommands();
}

void TMainForm::ViewUpdate() {
    if (QAction* current = ViewAction(m_displayMode))
        current->setChecked(true);
}

void TMainForm::SetDisplayMode(TDisplaymode mode) {
    if (QAction* action = ViewAction(mode))
        action->trigger();
}

QAction* TMainForm::ViewAction(TDisplaymode mode) const {
    return m_commands->ViewAction(mode);
}

QAction* TMainForm::FileExitAction() const {
    return m_commands->FileExit;
}

QString TMainForm::StatusText() const {
    return InfoLabel->FullText();
}

QString TMainForm::LinkHintText() const {
    return DriverHint->isVisibleTo(ClientPanel) ? DriverHint->text() : QString();
}

QString TMainForm::PanelCaption() const {
    return ClientPanel->Caption();
}
