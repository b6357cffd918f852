#pragma once

#include "app/ServiceStall.h"
#include "app/StatusLine.h"
#include "app/StyleCommands.h"
#include "app/WindowRestore.h"
#include "display/ColorScheme.h"
#include "display/DisplayHost.h"
#include "display/DisplayTexts.h"
#include "display/DisplayTypes.h"
#include "linapi/VornApi.h"
#include "localization/IKestLocalizerListener.h"

#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class TAccessibleNames;
class TCommandKeys;
class TPictureCommands;
class QWidget;
class TBaseDisplay;
class TBoxCommands;
class TCommandSet;
class TDiagramSelection;
class TElidedLabel;
class TFrameResizer;
class TKestLocalizer;
class TKeyboardPreview;
class TBoxToolTips;
class TLanguageChoice;
class TTitleBarPanel;
class TTopologyWatch;
class TSnapshotPoll;
class TWindowStyler;
class TKestImageList;
class TKestMDITabSet;
class TKestPanel;
class TLINDiagram;
class TLINHardwareDisplay;
class TLINNetDisplay;
class TMainToolbar;
class TMyScrollBox;
class TPopupMenus;
class TSkinData;

// The main window and composition root. It owns and wires the pieces a reader finds by name:
// the command set (TCommandSet) and its tool bar (TMainToolbar), the diagram of the LIN API
// (TLINDiagram), the selection and keyboard order over it (TDiagramSelection), the popup menus
// (TPopupMenus), the commands on boxes with the identify timer (TBoxCommands) and the key
// preview (TKeyboardPreview). It watches the
// LIN API once a second, rebuilds the diagram whenever the configuration changed, lets every
// box refresh its values for the current view mode and writes the totals into the status bar.
// While the driver or the device manager service is missing, the diagram gives way to a
// centred message.
class TMainForm : public QMainWindow, public IDisplayHost, public IKestLocalizerListener {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    // ALanguageSwitch: the value of the command line's language switch ("de", "en"), used
    // when no language is stored.
    explicit TMainForm(const QString& ALanguageSwitch, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Names the machine whose manager the window shows, in the title and on the tab; the
    // window takes that bench's own placement (call before show()). Window actions on its
    // clients stay on the bench.
    void ShowBench(const QString& AName);
    QString Bench() const { return m_benchName; }
    // What keeps the bench out of reach when it is not the manager (ssh's reason); asked
    // while the service message shows, and shown under it. Empty: nothing known.
    void SetLinkProblemSource(std::function<QString()> ASource);

    // IDisplayHost
    TColor GetColor(TElementType element) const override;
    TUIStyle UIStyle() const override { return m_UIStyle; }
    QPixmap ObjectImage(int index) const override;
    QSize ObjectImageSize() const override;
    const TDisplayTexts& DisplayTexts() const override { return m_displayTexts; }
    QWidget* DiagramArea() const override;
    void OnDisplayMouseDown(TBaseDisplay* box, QMouseEvent* event) override;
    void OnDestroyShape(TBaseDisplay* box) override;
    bool ClientWindowsHere() const override { return m_benchName.isEmpty(); }

    // "Light", "Modern" or "Dark".
    QString UIStyleName() const;

    // The polling step: checks the service, rebuilds the diagram when the configuration
    // changed (or when forced), refreshes every box and the status line.
    void UpdateDisplay(bool ForceRecreation);
    // One request to the manager on the calling thread, then UpdateDisplay: for tests and
    // benchmarks that look at the result at once. The window itself asks off the UI thread.
    void PollNow(bool ForceRecreation = false);
    void FreeDisplay();
    void CreateLINDisplay(const QPoint& AOldScrollPos);
    bool LINConfigChanged();
    void ShowLINInfos();

    // Refetches every caption and the cached words after a language change.
    void TranslationChanged() override;

    // value x pixels per inch / 96, rounded halves away from zero.
    int Transform(int cx) const;
    int PixelsPerInch() const;

    // The language asked for on the command line ("de", "en" or empty).
    QString CommandLineLanguage() const { return m_strCommandLineLanguage; }

    // Settings: read at start-up, written when the window closes.
    void ApplyStyleByName(const QString& AName);
    void SaveSettings();
    QString GetUIStyleName() const { return UIStyleName(); }

    // Language and style commands.
    void LanguageAutomaticExecute();
    void LanguageEnglishExecute();
    void LanguageGermanExecute();
    void StyleLightExecute();
    void StyleModernExecute();
    void StyleDarkExecute();
    // 0 automatic, 7 German, 9 English, or a stored number none of them stands for.
    int Language() const;

    // Read access for tests and benchmarks.
    TDisplaymode DisplayMode() const { return m_displayMode; }
    void SetDisplayMode(TDisplaymode mode);
    bool DeviceFound() const { return m_fDeviceFound; }
    const std::vector<std::unique_ptr<TLINNetDisplay>>& Nets() const;
    const std::vector<TLINHardwareDisplay*>& Hardwares() const;
    TBaseDisplay* Selected() const;
    TCommandSet& Commands() const { return *m_commands; }
    TDiagramSelection& Selection() const { return *m_selection; }
    TPopupMenus& Menus() const { return *m_menus; }
    TBoxCommands& BoxCommands() const { return *m_boxCommands; }
    TPictureCommands& PictureCommands() const { return *m_pictureCommands; }
    TMyScrollBox* ScrollBoxWidget() const { return ScrollBox; }
    TKestPanel* ClientPanelWidget() const { return ClientPanel; }
    QWidget* BottomBar() const { return BottomPaintBox; }
    QString StatusText() const;
    QString PanelCaption() const;
    // The line under the panel's message (how to install the driver, why the bench is out of
    // reach); empty while none shows.
    QString LinkHintText() const;
    QAction* ViewAction(TDisplaymode mode) const;
    QAction* FileExitAction() const;
    QTimer* PollTimer() const { return Timer1; }
    const TSnapshotPoll& SnapshotPoll() const { return *m_poll; }
    const TTopologyWatch& TopologyWatch() const { return *m_topologyWatch; }
    TTitleBarPanel* TitleBar() const { return TitleBarPanel; }
    TKestMDITabSet* TabSet() const { return MDITabSet; }
    QToolBar* ToolbarWidget() const;
    const TWindowRestore& WindowRestore() const { return m_windowRestore; }

signals:
    // Emitted after every polling step, with whether the diagram was rebuilt in it.
    void DisplayUpdated(bool rebuilt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void PlaceDriverHint();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Start-up, in the order FormCreate runs it.
    void FormCreate();
    void InitDefaults();
    void CreateComposition();
    void CreateTabStrip(class QVBoxLayout* layout);
    void CreateStatusBar();
    void WireCommands();
    void CreateScrollBox();
    void LoadSkins();
    void LoadLanguageSetting();
    void CheckDriverInstalled();
    void UpdatePanelCaption();
    void LoadStyleAndPlacement();
    void RestorePlacement();
    QString PlacementKey() const;
    void CreateTitleBar();
    void CreateStyler();
    void WireSettingsCommands();
    void LanguageUpdate();
    void AfterLanguageCommand();
    void SetUIStyle(TUIStyle AStyle, const TStyleSources& ASources);
    void SetResetImageIndex(int AIndex);
    void AfterStyleChange();
    void FormShow();
    void FormClose();

    enum class TServiceState { Running, Silent, Gone };
    // The service check of a poll; also notes how long the manager has been silent.
    TServiceState CheckService();
    void ShowStatusLine();
    void Timer1Timer();
    void ViewExecute(QAction* action);
    void ViewUpdate();
    void FileExitExecute();
    void HelpAboutExecute();
    void ScrollBoxMouseDown();
    void ScrollBoxContextPopup(const QPoint& MousePos);
    void ClientPanelContextPopup(const QPoint& pos);
    void SelectDisplay(TBaseDisplay* ADisplay);

    TDisplaymode m_displayMode = dmStatus;
    bool m_fDeviceFound = false;
    TUIStyle m_UIStyle = uisModern;
    bool m_bInitializing = false;

    TColorScheme m_colorScheme;
    TDisplayTexts m_displayTexts;
    QString m_strCommandLineLanguage;
    QString m_benchName; // empty: the manager of this machine
    bool m_bShown = false;

    // Settings, language and styles.
    std::unique_ptr<TKestLocalizer> Localizer;
    std::unique_ptr<TLanguageChoice> m_languageChoice;
    TStyleCommands m_styleCommands;
    std::unique_ptr<TWindowStyler> m_styler;
    TWindowRestore m_windowRestore;

    // Window composition.
    TTitleBarPanel* TitleBarPanel = nullptr;
    TFrameResizer* FrameResizer = nullptr;
    TCommandSet* m_commands = nullptr;
    TPopupMenus* m_menus = nullptr;
    TBoxCommands* m_boxCommands = nullptr;
    TKeyboardPreview* m_keyboard = nullptr;
    TBoxToolTips* m_toolTips = nullptr;
    TAccessibleNames* m_accessibleNames = nullptr;
    TCommandKeys* m_commandKeys = nullptr;
    TPictureCommands* m_pictureCommands = nullptr;
    TMainToolbar* Toolbar = nullptr;
    TKestPanel* ClientPanel = nullptr;
    TKestMDITabSet* MDITabSet = nullptr;
    TKestImageList* ObjectImages = nullptr; // 16 x 16, the tab strip's images
    TMyScrollBox* ScrollBox = nullptr;
    QWidget* BottomPaintBox = nullptr;
    QLabel* DriverHint = nullptr; // how to install the driver, under the panel's message
    TElidedLabel* InfoLabel = nullptr;
    QTimer* Timer1 = nullptr;
    TTopologyWatch* m_topologyWatch = nullptr;
    TSnapshotPoll* m_poll = nullptr;
    bool m_polling = false; // the UI thread reads only what the poll fetched
    std::function<QString()> m_linkProblem;
    QString m_slowLinkFormat;
    TServiceStall m_stall;
    std::unique_ptr<TStatusAnnouncer> m_statusAnnouncer;
    QString m_stallFormat;

    // The diagram and its selection exist once the diagram area does.
    // The selection outlives the diagram: freed boxes tell it they are going.
    std::unique_ptr<TDiagramSelection> m_selection;
    std::unique_ptr<TLINDiagram> m_diagram;
};
