#pragma once

#include "app/ColorScheme.h"
#include "display/DisplayHost.h"
#include "display/DisplayTexts.h"
#include "display/DisplayTypes.h"
#include "linapi/VornApi.h"
#include "localization/IKestLocalizerListener.h"

#include <QMainWindow>
#include <QPoint>
#include <QTimer>

#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QTabBar;
class QToolBar;
class QToolButton;
class QWidget;
class TBaseDisplay;
class TElidedLabel;
class TKestPanel;
class TLINHardwareDisplay;
class TLINNetDisplay;
class TMyScrollBox;
class TSkinData;

// The main window: it watches the LIN API once a second, rebuilds the diagram of nets,
// hardware boxes and client boxes whenever the configuration changed, lets every box refresh
// its values for the current view mode and writes the totals into the status bar. While the
// driver or the device manager service is missing, the diagram gives way to a centred message.
class TMainForm : public QMainWindow, public IDisplayHost, public IKestLocalizerListener {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // IDisplayHost
    TColor GetColor(TElementType element) const override;
    TUIStyle UIStyle() const override { return m_UIStyle; }
    QPixmap ObjectImage(int index) const override;
    QSize ObjectImageSize() const override;
    const TDisplayTexts& DisplayTexts() const override { return m_displayTexts; }
    QWidget* DiagramArea() const override;
    void OnDisplayMouseDown(TBaseDisplay* box, QMouseEvent* event) override;
    void OnDestroyShape(TBaseDisplay* box) override;

    // "Light", "Modern" or "Dark".
    QString UIStyleName() const;

    // The polling step: checks the service, rebuilds the diagram when the configuration
    // changed (or when forced), refreshes every box and the status line.
    void UpdateDisplay(bool ForceRecreation);
    void FreeDisplay();
    void CreateLINDisplay(const QPoint& AOldScrollPos);
    bool LINConfigChanged();
    void ShowLINInfos();

    // Refetches every caption and the cached words after a language change.
    void TranslationChanged() override;

    // value x pixels per inch / 96, rounded halves away from zero.
    int Transform(int cx) const;
    int PixelsPerInch() const;

    // The language asked for on the command line ("de", "en" or empty); the language logic
    // that uses it comes with the settings.
    void SetCommandLineLanguage(const QString& language) { m_strCommandLineLanguage = language; }
    QString CommandLineLanguage() const { return m_strCommandLineLanguage; }

    // Read access for tests and benchmarks.
    TDisplaymode DisplayMode() const { return m_displayMode; }
    void SetDisplayMode(TDisplaymode mode);
    bool DeviceFound() const { return m_fDeviceFound; }
    const std::vector<std::unique_ptr<TLINNetDisplay>>& Nets() const { return m_nets; }
    const std::vector<TLINHardwareDisplay*>& Hardwares() const { return m_hardwares; }
    TBaseDisplay* Selected() const { return m_selected; }
    TMyScrollBox* ScrollBoxWidget() const { return ScrollBox; }
    TKestPanel* ClientPanelWidget() const { return ClientPanel; }
    QWidget* BottomBar() const { return BottomPaintBox; }
    QString StatusText() const;
    QString PanelCaption() const;
    QAction* ViewAction(TDisplaymode mode) const;
    QAction* FileExitAction() const { return FileExit; }
    QTimer* PollTimer() const { return Timer1; }

signals:
    // Emitted after every polling step, with whether the diagram was rebuilt in it.
    void DisplayUpdated(bool rebuilt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Start-up, in the order FormCreate runs it.
    void FormCreate();
    void InitDefaults();
    void CreateComposition();
    void CreateCommands();
    void CreateToolbar();
    void CreateScrollBox();
    void LoadSkins();
    void LoadLanguageSetting();
    void CheckDriverInstalled();
    void LoadStyleAndPlacement();
    void ApplyModernStyle();
    void ApplySkinLook(const TSkinData& skin, TColor windowColor);
    void FormShow();
    void FormClose();

    bool IsServiceRunning() const;
    void Timer1Timer();
    void ViewExecute(QAction* action);
    void ViewUpdate();
    void FileExitExecute();
    void ScrollBoxMouseDown();
    void PaintBottomBar();

    // Selection (the keyboard and menu commands that use it come later).
    void SelectDisplay(TBaseDisplay* ADisplay);

    TDisplaymode m_displayMode = dmStatus;
    TBaseDisplay* m_selected = nullptr;
    bool m_fDeviceFound = false;
    THwHandle m_hIdentifyHw = 0;
    int m_nIdentifyCount = 0;
    int m_nLanguage = 0;
    TUIStyle m_UIStyle = uisModern;
    bool m_bInitializing = false;
    std::vector<std::unique_ptr<TLINNetDisplay>> m_nets;
    std::vector<TLINHardwareDisplay*> m_hardwares;

    TColorScheme m_colorScheme;
    TDisplayTexts m_displayTexts;
    QString m_strCommandLineLanguage;
    bool m_bShown = false;

    // Window composition.
    QToolBar* Toolbar = nullptr;
    TKestPanel* ClientPanel = nullptr;
    QTabBar* MDITabSet = nullptr;
    TMyScrollBox* ScrollBox = nullptr;
    QWidget* BottomPaintBox = nullptr;
    TElidedLabel* InfoLabel = nullptr;
    QLabel* DisplayLabel = nullptr;
    QToolButton* SettingsButton = nullptr;
    QTimer* Timer1 = nullptr;

    // Commands.
    QAction* FileExit = nullptr;
    QAction* FileSettings = nullptr;
    QAction* LanguageMenu = nullptr;
    QAction* StyleMenu = nullptr;
    QAction* LanguageAutomatic = nullptr;
    QAction* LanguageEnglish = nullptr;
    QAction* LanguageGerman = nullptr;
    QAction* StyleLight = nullptr;
    QAction* StyleModern = nullptr;
    QAction* StyleDark = nullptr;
    QAction* ViewStatus = nullptr;
    QAction* ViewQueues = nullptr;
    QAction* ViewMsgRate = nullptr;
    QAction* ViewFilter = nullptr;
    QAction* ViewOptions = nullptr;
    QAction* ViewHandles = nullptr;
    QAction* HelpContents = nullptr;
    QAction* HelpAbout = nullptr;
    QActionGroup* ViewGroup = nullptr;
};
