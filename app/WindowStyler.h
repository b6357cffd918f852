#pragma once

// Carries a style command's steps out on the main window: the skin's style sheet on the tool
// bar, the status bar and every menu; the look of the standard controls (Fusion with the style's
// palette for Light and Dark, the platform's own look for Modern); the disabled icons; the title
// bar's colours; the window's colour and font colour; the bar below the diagram and the panel's
// bottom margin; the tool bar's width. The steps that touch the window's own state (tab strip,
// reset icons, colour scheme, rebuild) go back to the window through the callbacks.

#include "app/StyleCommands.h"

#include <QPixmap>
#include <QString>

#include <functional>

class QIcon;
class QMainWindow;
class TKestMDITabSet;
class QToolBar;
class QWidget;
class TFrameResizer;
class TKestPanel;
class TTitleBarPanel;

struct TStyledWindowParts {
    QMainWindow* Window = nullptr;
    TTitleBarPanel* TitleBar = nullptr;
    TFrameResizer* Resizer = nullptr;
    QToolBar* Toolbar = nullptr;
    TKestPanel* ClientPanel = nullptr;
    QWidget* BottomBar = nullptr;
    TKestMDITabSet* TabSet = nullptr;
    // value x pixels per inch / 96.
    std::function<int(int)> Transform;
    std::function<void(int)> SetResetImageIndex;
    std::function<void(TUIStyle, const TStyleSources&)> SetUIStyle;
    std::function<void()> AfterStyleChange;
};

// A disabled icon in one of the two modes: grey and light for light backgrounds, grey and
// dimmed for the Dark style.
QPixmap DisabledPixmap(const QPixmap& APixmap, TDisabledImageMode AMode);

class TWindowStyler : public IStyleTarget {
public:
    explicit TWindowStyler(TStyledWindowParts AParts);

    void SuspendClientLayout() override;
    void ResumeClientLayout() override;
    void SetToolbarSkin(const TSkinData& ASkin) override;
    void SetVisualStyle(const TVisualStyleData* AStyle) override;
    void SetDisabledImageMode(TDisabledImageMode AMode) override;
    void SetTitleBarColors(const TTitleBarColors& AColors) override;
    void SetCustomTitleBar(bool AOn) override;
    void SetWindowColor(TColor AColor) override;
    void SetWindowFontColor(TColor AColor) override;
    void SetTabStripStyle(TTabStripStyle AStyle) override;
    void SetBottomBarVisible(bool AVisible) override;
    void SetClientBottomMargin(int APixels) override;
    void SetToolbarFullWidth(bool AFullWidth) override;
    void SetResetImageIndex(int AIndex) override;
    void SetUIStyle(TUIStyle AStyle, const TStyleSources& ASources) override;
    void AfterStyleChange() override;

    // The skin's style sheet, also for menus created after the style was applied.
    QString SkinSheet() const { return m_skinSheet; }
    // Applies the current skin's style sheet to every menu of the window.
    void StyleMenus();
    bool ToolbarFullWidth() const { return m_toolbarFullWidth; }
    // Icons of the tab strip's tabs for a style: the selected one and the others.
    void UpdateTabImages(TUIStyle AStyle);
    // A command image with its disabled look in the current mode.
    QIcon CommandIcon(int AIndex) const;
    TDisabledImageMode DisabledImageMode() const { return m_disabledMode; }

private:
    void UpdateToolbarFiller();

    TStyledWindowParts m_parts;
    QString m_platformStyleName; // the look the platform started with
    QString m_skinSheet;
    QString m_dockSheet;
    QWidget* m_toolbarFiller = nullptr;
    bool m_toolbarFullWidth = true;
    TDisabledImageMode m_disabledMode = dimGrey;
};
