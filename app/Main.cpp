#include "app/Main.h"

#include "app/ElidedLabel.h"
#include "app/ImageLists.h"
#include "app/MyScrollBox.h"
#include "app/SkinData.h"
#include "app/SkinStyleSheet.h"
#include "app/StatusLine.h"
#include "controls/KestColor.h"
#include "controls/KestPanel.h"
#include "display/BaseDisplay.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/LayoutMetrics.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"
#include "platform/RegistryDriverCheck.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstring>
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

constexpr int ClientHandleCount = 255;
constexpr int HardwareScanCount = 255;
constexpr int ClientHardwareBufferSize = 512;
constexpr int HardwareClientsBufferSize = 256;
constexpr int HardwareListBufferSize = 512;

// The channels a client is connected to: the first 16-bit value of the answer.
bool QueryConnectedHardwareCount(TClientHandle client, int& count) {
    alignas(THwHandle) std::array<unsigned char, ClientHardwareBufferSize> buffer{};
    if (LIN_GetClientParam(client, ClientParamConnectedHardware, buffer.data(),
                           ClientHardwareBufferSize) != LinErrOk)
        return false;
    std::uint16_t n = 0;
    std::memcpy(&n, buffer.data(), sizeof n);
    count = n;
    return true;
}

// The clients connected to a channel: a count byte, then that many handles.
struct TChannelClients {
    TLinError Result = LinErrOk;
    std::array<unsigned char, HardwareClientsBufferSize> Buffer{};
    int Count() const { return Buffer[0]; }
    TClientHandle Client(int i) const { return Buffer[1 + i]; }
    bool Contains(TClientHandle client) const {
        const auto* first = Buffer.data() + 1;
        return std::find(first, first + Count(), client) != first + Count();
    }
};

// The builder only ever puts LIN client boxes into the nets.
TClientHandle ClientHandleOf(const TClientDisplay* box) {
    return static_cast<const TLINClientDisplay*>(box)->Handle();
}

TChannelClients QueryChannelClients(THwHandle hw) {
    TChannelClients clients;
    clients.Result = LIN_GetHardwareParam(hw, HwParamConnectedClients, clients.Buffer.data(),
                                          HardwareClientsBufferSize);
    return clients;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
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
    HelpContents->setVisible(false);
    ViewUpdate();
}

void TMainForm::InitDefaults() {
    m_nets.clear();
    m_hardwares.clear();
    m_displayMode = dmStatus;
    m_UIStyle = uisModern;
    ResourceStringsRepository().AddListener(this);
}

void TMainForm::CreateComposition() {
    setWindowTitle(QStringLiteral("VORN Status Display"));
    QFont windowFont(QStringLiteral("Segoe UI"));
    windowFont.setPointSize(9);
    setFont(windowFont);
    resize(691, 343 + 34 + 24);

    CreateCommands();
    CreateToolbar();

    ClientPanel = new TKestPanel(this);
    ClientPanel->SetBevelOuter(bvNone);
    ClientPanel->SetParentBackground(false);
    ClientPanel->SetParentColor(true);
    setCentralWidget(ClientPanel);
    auto* layout = new QVBoxLayout(ClientPanel);
    layout->setContentsMargins(6, 6, 6, 1);
    layout->setSpacing(0);

    MDITabSet = new QTabBar(ClientPanel);
    MDITabSet->setDrawBase(false);
    MDITabSet->setExpanding(false);
    MDITabSet->setFixedHeight(24);
    MDITabSet->addTab(QIcon(ObjectImage(0)), QStringLiteral("USB"));
    layout->addWidget(MDITabSet);

    BottomPaintBox = new QWidget(ClientPanel);
    BottomPaintBox->setFixedHeight(3);
    BottomPaintBox->installEventFilter(this);

    InfoLabel = new TElidedLabel(this);
    InfoLabel->setFixedHeight(20);
    statusBar()->setFixedHeight(24);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(InfoLabel, 1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
}

void TMainForm::CreateCommands() {
    FileExit = new QAction(QIcon(CommandImage(ciExit)), QStringLiteral("Exit"), this);
    connect(FileExit, &QAction::triggered, this, &TMainForm::FileExitExecute);

    // Language and style choice belong to the settings, which come later: shown, not active.
    LanguageAutomatic = new QAction(QStringLiteral("&Automatic"), this);
    LanguageEnglish = new QAction(QIcon(CommandImage(ciEnglish)), QStringLiteral("&English"), this);
    LanguageGerman = new QAction(QIcon(CommandImage(ciGerman)), QStringLiteral("&German"), this);
    StyleLight = new QAction(QStringLiteral("&Light"), this);
    StyleModern = new QAction(QStringLiteral("&Modern"), this);
    StyleDark = new QAction(QStringLiteral("&Dark"), this);
    for (QAction* action :
         {LanguageAutomatic, LanguageEnglish, LanguageGerman, StyleLight, StyleModern, StyleDark})
        action->setEnabled(false);
    StyleModern->setCheckable(true);
    StyleModern->setChecked(true);

    ViewGroup = new QActionGroup(this);
    ViewGroup->setExclusive(true);
    const std::array<std::pair<QAction**, const char*>, 6> views{{
        {&ViewStatus, "&Status"},
        {&ViewQueues, "&Queues"},
        {&ViewMsgRate, "Msg.&Rate"},
        {&ViewFilter, "&Filter"},
        {&ViewOptions, "&Options"},
        {&ViewHandles, "&Handles"},
    }};
    int tag = dmStatus;
    for (const auto& [slot, caption] : views) {
        auto* action = new QAction(QString::fromLatin1(caption), this);
        action->setCheckable(true);
        action->setData(tag++);
        ViewGroup->addAction(action);
        *slot = action;
    }
    connect(ViewGroup, &QActionGroup::triggered, this, &TMainForm::ViewExecute);

    HelpContents = new QAction(QIcon(CommandImage(ciHelp)), QStringLiteral("&Help"), this);
    HelpAbout = new QAction(QIcon(CommandImage(ciAbout)), QStringLiteral("About..."), this);
    // The About dialog comes with a later change; until then the entry is not offered.
    HelpAbout->setVisible(false);
}

void TMainForm::CreateToolbar() {
    Toolbar = addToolBar(QStringLiteral("Toolbar"));
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setMovable(false);
    Toolbar->setFloatable(false);
    Toolbar->setIconSize(QSize(24, 24));
    Toolbar->setFixedHeight(34);
    Toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    Toolbar->addAction(FileExit);

    auto* settingsMenu = new QMenu(this);
    auto* languageMenu = settingsMenu->addMenu(QStringLiteral("Language"));
    languageMenu->addAction(LanguageAutomatic);
    languageMenu->addSeparator();
    languageMenu->addAction(LanguageEnglish);
    languageMenu->addAction(LanguageGerman);
    auto* styleMenu = settingsMenu->addMenu(QStringLiteral("Style"));
    styleMenu->addAction(StyleLight);
    styleMenu->addAction(StyleModern);
    styleMenu->addAction(StyleDark);
    LanguageMenu = languageMenu->menuAction();
    LanguageMenu->setIcon(QIcon(CommandImage(ciLanguage)));
    StyleMenu = styleMenu->menuAction();
    StyleMenu->setIcon(QIcon(CommandImage(ciStyle)));
    FileSettings = settingsMenu->menuAction();
    FileSettings->setIcon(QIcon(CommandImage(ciSettings)));
    FileSettings->setText(QStringLiteral("Settings"));
    SettingsButton = new QToolButton(Toolbar);
    SettingsButton->setDefaultAction(FileSettings);
    SettingsButton->setPopupMode(QToolButton::InstantPopup);
    SettingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Toolbar->addWidget(SettingsButton);

    Toolbar->addSeparator();
    DisplayLabel = new QLabel(QStringLiteral("Display:"), Toolbar);
    DisplayLabel->setContentsMargins(4, 0, 4, 0);
    Toolbar->addWidget(DisplayLabel);
    for (QAction* view :
         {ViewStatus, ViewQueues, ViewMsgRate, ViewFilter, ViewOptions, ViewHandles}) {
        Toolbar->addAction(view);
        if (auto* button = qobject_cast<QToolButton*>(Toolbar->widgetForAction(view)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    Toolbar->addSeparator();
    Toolbar->addAction(HelpContents);
    Toolbar->addAction(HelpAbout);
    for (QToolButton* button : Toolbar->findChildren<QToolButton*>())
        button->setToolTipDuration(10000);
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
    QFont areaFont = QApplication::font();
    if (areaFont.pointSize() > 0)
        areaFont.setPointSize(Transform(areaFont.pointSize()));
    ScrollBox->Content()->setFont(areaFont);
    connect(ScrollBox->Content(), &TDiagramContent::EmptyAreaMouseDown, this,
            [this](QMouseEvent*) { ScrollBoxMouseDown(); });
}

void TMainForm::LoadSkins() {
    // Skins are read by the colour scheme when a style is applied.
}

void TMainForm::LoadLanguageSetting() {
    // The stored language and the language commands come with the settings; until then the
    // texts are refreshed directly, in the current language of the resource strings.
    TranslationChanged();
}

void TMainForm::CheckDriverInstalled() {
    m_fDeviceFound = IsDriverInstalled();
    if (!m_fDeviceFound)
        ClientPanel->SetCaption(KestLoadResString(&Main_DriverNotInstalled));
}

void TMainForm::LoadStyleAndPlacement() {
    ApplyModernStyle();
}

void TMainForm::ApplyModernStyle() {
    m_UIStyle = uisModern;
    const TSkinData skin = TSkinData::FromResource(QStringLiteral("STYLE_MODERN"));
    TStyleSources sources;
    sources.Skin = &skin;
    sources.WindowColor = skin.BodyColor(QStringLiteral("Window"), sksNormal, 1);
    m_colorScheme.InitColorScheme(uisModern, sources);
    ApplySkinLook(skin, sources.WindowColor);
    ComputeLayoutMetrics(PixelsPerInch(), 96, m_UIStyle);
    BottomPaintBox->setVisible(true);
    static_cast<QVBoxLayout*>(ClientPanel->layout())
        ->setContentsMargins(Transform(6), Transform(6), Transform(6), Transform(1));
    ScrollBox->SetTrailingMargin(LayoutMetrics.Margin);
    UpdateDisplay(true);
}

void TMainForm::ApplySkinLook(const TSkinData& skin, TColor windowColor) {
    // The skin's colours for the window, its tool bar and its status bar; the rest of the
    // controls keep the platform's own look, as the Modern style asks.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(windowColor));
    palette.setColor(QPalette::WindowText,
                     ToQColor(skin.TextColor(QStringLiteral("Window"), sksNormal)));
    setPalette(palette);
    ClientPanel->SetFontColor(skin.TextColor(QStringLiteral("Window"), sksNormal));
    // The skin's style sheet goes to the bars and the menu only: the diagram's many elements
    // keep the plain widget style, which a style sheet on the whole window would replace.
    const QString sheet = SkinStyleSheet(skin);
    Toolbar->setStyleSheet(sheet);
    statusBar()->setStyleSheet(sheet);
    FileSettings->menu()->setStyleSheet(sheet);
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
        UpdateDisplay(false);
        Timer1->start();
    } else {
        ScrollBox->hide();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
    Timer1->stop();
    FreeDisplay();
}

void TMainForm::FileExitExecute() {
    close();
}

// ---------------------------------------------------------------------------------------------
// Polling

bool TMainForm::IsServiceRunning() const {
    TLinVersion version{};
    return LIN_GetVersion(&version) != LinErrServiceUnavailable;
}

void TMainForm::Timer1Timer() {
    UpdateDisplay(false);
}

void TMainForm::UpdateDisplay(bool ForceRecreation) {
    if (m_bInitializing || !m_fDeviceFound)
        return;
    bool rebuilt = false;
    std::optional<TDrawingLock> drawingLock;
    if (IsServiceRunning()) {
        if (ScrollBox->isHidden())
            ScrollBox->show();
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
    } else if (!ScrollBox->isHidden()) {
        ClientPanel->SetCaption(KestLoadResString(&Main_DeviceManagerNotStarted));
        ScrollBox->hide();
    }
    ShowLINInfos();
    drawingLock.reset();
    emit DisplayUpdated(rebuilt);
}

void TMainForm::FreeDisplay() {
    if (!ScrollBox)
        return;
    ScrollBox->LockDrawing();
    ScrollBox->DisableAutoRange();
    m_hardwares.clear();
    for (auto& net : m_nets)
        net.reset();
    m_nets.clear();
    ScrollBox->EnableAutoRange();
    ScrollBox->UnlockDrawing();
}

void TMainForm::CreateLINDisplay(const QPoint& AOldScrollPos) {
    const TLayoutMetrics& M = LayoutMetrics;
    ScrollBox->LockDrawing();
    ScrollBox->DisableAutoRange();
    struct TResume {
        TMyScrollBox* box;
        ~TResume() {
            box->EnableAutoRange();
            box->UnlockDrawing();
        }
    } resume{ScrollBox};

    ScrollBox->SetHorzPosition(0);
    ScrollBox->SetVertPosition(0);
    const int rowAdvance =
        M.BaseLineOffset + M.LineWidth + M.NetBoxOffset + M.NetBoxHeight + M.RowGap;
    const int baseLineLeft = M.Margin + M.HwBoxWidth + M.HwStubLength - M.LineWidth;
    int rowTop = M.Margin;
    int x = M.Margin;

    TLINNetDisplay* net = nullptr;
    for (int c = 1; c <= ClientHandleCount; ++c) {
        int channels = 0;
        if (!QueryConnectedHardwareCount(static_cast<TClientHandle>(c), channels) || channels != 0)
            continue;
        if (!net) {
            m_nets.push_back(std::make_unique<TLINNetDisplay>(*this, rowTop + M.BaseLineOffset,
                                                              baseLineLeft, 10, true));
            net = m_nets.back().get();
        }
        net->AddClient(new TLINClientDisplay(*this, static_cast<TClientHandle>(c), 0, rowTop, x));
        x += M.ClientBoxWidth + M.ClientGap;
    }
    if (net)
        rowTop += rowAdvance;

    std::array<THwHandle, HardwareListBufferSize / sizeof(THwHandle)> channels{};
    std::int32_t count = 0;
    if (LIN_GetAvailableHardware(channels.data(), HardwareListBufferSize, &count) == LinErrOk) {
        count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(channels.size()));
        for (int i = 0; i < count; ++i) {
            const THwHandle h = channels[i];
            const TChannelClients clients = QueryChannelClients(h);
            const int n = clients.Count();
            if (clients.Result != LinErrOk || n == 0)
                continue;
            x = M.Margin;
            const int baseLineLen = (n - 1) * (M.ClientBoxWidth + M.ClientGap) +
                                    M.ClientBoxWidth / 2 + M.HwClientGap - M.HwStubLength +
                                    M.LineWidth;
            m_nets.push_back(std::make_unique<TLINNetDisplay>(*this, rowTop + M.BaseLineOffset,
                                                              baseLineLeft, baseLineLen, false));
            net = m_nets.back().get();
            auto* hardware = new TLINHardwareDisplay(*this, h, rowTop + M.HwTopOffset, x);
            net->SetHardware(hardware);
            m_hardwares.push_back(hardware);
            x += M.HwBoxWidth + M.HwClientGap;
            for (int k = 0; k < n; ++k) {
                net->AddClient(new TLINClientDisplay(*this, clients.Client(k), h, rowTop, x));
                x += M.ClientBoxWidth + M.ClientGap;
            }
            rowTop += rowAdvance;
        }
    }

    ScrollBox->SetHorzPosition(AOldScrollPos.x());
    ScrollBox->SetVertPosition(AOldScrollPos.y());
}

bool TMainForm::LINConfigChanged() {
    // Every box on screen still valid.
    for (const auto& net : m_nets) {
        if (net->Hardware() && !net->Hardware()->Valid())
            return true;
        for (const TClientDisplay* client : net->Clients()) {
            int channels = 0;
            if (!QueryConnectedHardwareCount(ClientHandleOf(client), channels))
                return true;
            if (net->UnconnectedClients() ? channels > 0 : channels == 0)
                return true;
        }
    }

    // Channels: every channel with clients has its row, with the same members.
    for (int h = 1; h <= HardwareScanCount; ++h) {
        const TChannelClients clients = QueryChannelClients(static_cast<THwHandle>(h));
        // A failure other than "no such channel" carries no data: such a handle is taken as
        // absent rather than compared against whatever the buffer held.
        if (clients.Result != LinErrOk)
            continue;
        const int n = clients.Count();
        const auto hw =
            std::find_if(m_hardwares.begin(), m_hardwares.end(),
                         [h](const TLINHardwareDisplay* box) { return box->Handle() == h; });
        if (hw != m_hardwares.end()) {
            const auto net =
                std::find_if(m_nets.begin(), m_nets.end(), [hw](const auto& candidate) {
                    return candidate->Hardware() == static_cast<THardwareDisplay*>(*hw);
                });
            if (net == m_nets.end())
                return true;
            if (static_cast<int>((*net)->Clients().size()) != n)
                return true;
            for (const TClientDisplay* client : (*net)->Clients())
                if (!clients.Contains(ClientHandleOf(client)))
                    return true;
        } else if (n > 0) {
            return true;
        }
    }

    // Registered clients without a channel: each has its box in the top row.
    const auto unconnected = std::find_if(
        m_nets.begin(), m_nets.end(), [](const auto& net) { return net->UnconnectedClients(); });
    for (int c = 1; c <= ClientHandleCount; ++c) {
        int channels = 0;
        if (!QueryConnectedHardwareCount(static_cast<TClientHandle>(c), channels) || channels > 0)
            continue;
        if (unconnected == m_nets.end())
            return true;
        const auto& boxes = (*unconnected)->Clients();
        if (std::none_of(boxes.begin(), boxes.end(),
                         [c](const TClientDisplay* box) { return ClientHandleOf(box) == c; }))
            return true;
    }
    return false;
}

void TMainForm::ShowLINInfos() {
    int total = 0;
    for (const auto& net : m_nets) {
        if (net->Hardware())
            net->Hardware()->ShowInfo(m_displayMode);
        for (TClientDisplay* client : net->Clients())
            client->ShowInfo(m_displayMode);
        total += static_cast<int>(net->Clients().size());
    }
    const int hardwares = static_cast<int>(m_hardwares.size());
    const QString& clients = total == 1 ? m_displayTexts.Main_Client : m_displayTexts.Main_Clients;
    const QString& channels =
        hardwares == 1 ? m_displayTexts.Main_HardwareChannel : m_displayTexts.Main_HardwareChannels;
    InfoLabel->SetFullText(
        FormatStatusLine(m_displayTexts.Main_StatusBarFmt, total, clients, hardwares, channels));
}

// ---------------------------------------------------------------------------------------------
// Texts, colours, scaling

void TMainForm::TranslationChanged() {
    DisplayLabel->setText(KestLoadResString(&Main_ViewDisplay));
    ViewStatus->setText(KestLoadResString(&Main_ViewStatus));
    ViewQueues->setText(KestLoadResString(&Main_ViewQueues));
    ViewMsgRate->setText(KestLoadResString(&Main_ViewMsgRate));
    ViewFilter->setText(KestLoadResString(&Main_ViewFilter));
    ViewOptions->setText(KestLoadResString(&Main_ViewOptions));
    ViewHandles->setText(KestLoadResString(&Main_ViewHandles));
    FileExit->setText(KestLoadResString(&Main_FileExit));
    FileSettings->setText(KestLoadResString(&Main_FileSettings));
    LanguageMenu->setText(KestLoadResString(&Main_Language));
    LanguageAutomatic->setText(KestLoadResString(&Main_LanguageAutomatic));
    LanguageEnglish->setText(KestLoadResString(&Main_LanguageEnglish));
    LanguageGerman->setText(KestLoadResString(&Main_LanguageGerman));
    StyleMenu->setText(KestLoadResString(&Main_Style));
    StyleLight->setText(KestLoadResString(&Main_StyleLight));
    StyleModern->setText(KestLoadResString(&Main_StyleModern));
    StyleDark->setText(KestLoadResString(&Main_StyleDark));
    HelpContents->setText(KestLoadResString(&Main_HelpContents));
    HelpAbout->setText(KestLoadResString(&Main_HelpAbout));

    ClientPanel->SetCaption(m_fDeviceFound ? KestLoadResString(&Main_DeviceManagerNotStarted)
                                           : KestLoadResString(&Main_DriverNotInstalled));

    TDisplayTexts& t = m_displayTexts;
    t.Main_On = KestLoadResString(&Main_On);
    t.Main_Off = KestLoadResString(&Main_Off);
    t.Main_Status = KestLoadResString(&Main_Status);
    t.Main_BitRate = KestLoadResString(&Main_BitRate);
    t.Main_RcvQueue = KestLoadResString(&Main_RcvQueue);
    t.Main_XmtQueue = KestLoadResString(&Main_XmtQueue);
    t.Main_RcvMsgRate = KestLoadResString(&Main_RcvMsgRate);
    t.Main_XmtMsgRate = KestLoadResString(&Main_XmtMsgRate);
    t.Main_StatusBarFmt = KestLoadResString(&Main_StatusBarFmt);
    t.Main_Client = KestLoadResString(&Main_Client);
    t.Main_Clients = KestLoadResString(&Main_Clients);
    t.Main_HardwareChannel = KestLoadResString(&Main_HardwareChannel);
    t.Main_HardwareChannels = KestLoadResString(&Main_HardwareChannels);
    t.Main_HardwareHandle = KestLoadResString(&Main_HardwareHandle);
    t.Main_ClientHandle = KestLoadResString(&Main_ClientHandle);
    t.Main_Device = KestLoadResString(&Main_Device);
    t.Main_Channel = KestLoadResString(&Main_Channel);
    t.Main_HardwareID = KestLoadResString(&Main_HardwareID);
    t.Main_Mode = KestLoadResString(&Main_Mode);
    t.Main_ModeNone = KestLoadResString(&Main_ModeNone);
    t.Main_ModeSlave = KestLoadResString(&Main_ModeSlave);
    t.Main_ModeMaster = KestLoadResString(&Main_ModeMaster);
    t.Main_FilterUpper = KestLoadResString(&Main_FilterUpper);
    t.Main_FilterLower = KestLoadResString(&Main_FilterLower);
    t.Main_StatusFrames = KestLoadResString(&Main_StatusFrames);
    t.Main_NotInitialized = KestLoadResString(&Main_NotInitialized);
    t.Main_AutoBaudrate = KestLoadResString(&Main_AutoBaudrate);
    t.Main_Active = KestLoadResString(&Main_Active);
    t.Main_Sleeping = KestLoadResString(&Main_Sleeping);
    t.Main_Shorted = KestLoadResString(&Main_Shorted);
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
    if (box == m_selected)
        m_selected = nullptr;
}

void TMainForm::OnDisplayMouseDown(TBaseDisplay* box, QMouseEvent*) {
    // The box menus come with the commands that act on boxes.
    SelectDisplay(box);
}

void TMainForm::ScrollBoxMouseDown() {
    SelectDisplay(nullptr);
}

void TMainForm::SelectDisplay(TBaseDisplay* ADisplay) {
    if (m_selected && m_selected != ADisplay) {
        m_selected->Unselect();
        m_selected = nullptr;
    }
    m_selected = ADisplay;
    if (ADisplay) {
        ADisplay->Select();
        ScrollBox->EnsureVisible(ADisplay->geometry());
    }
}

void TMainForm::ViewExecute(QAction* action) {
    m_displayMode = static_cast<TDisplaymode>(action->data().toInt());
    UpdateDisplay(false);
    ViewUpdate();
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
    for (QAction* action : ViewGroup->actions())
        if (action->data().toInt() == mode)
            return action;
    return nullptr;
}

QString TMainForm::StatusText() const {
    return InfoLabel->FullText();
}

QString TMainForm::PanelCaption() const {
    return ClientPanel->Caption();
}
