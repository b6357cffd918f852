#pragma once

// The three visual styles, Light, Modern and Dark. A style command sets, in a fixed order, the
// tool-bar skin and the look of the standard controls, the title bar's colours, the window's
// colour and font colour, the tab strip's style, the bar below the diagram and the panel's
// bottom margin, the reset icons, the colour scheme and the layout metrics, then rebuilds the
// diagram. The window carries the steps out through IStyleTarget; this unit decides what each
// style asks for and in which order.

#include "display/ColorScheme.h"
#include "app/SkinData.h"
#include "app/VisualStyleData.h"

#include <QString>

#include <map>
#include <memory>

// The colours of the custom title bar and its caption buttons.
struct TTitleBarColors {
    TColor Background = HexColor(0x2997CC);
    TColor Text = HexColor(0xFFFFFF);
    TColor InactiveBackground = HexColor(0xFFFFFF);
    TColor InactiveText = HexColor(0x999999);
    TColor ButtonText = HexColor(0xFFFFFF);
    TColor ButtonBackground = HexColor(0x2997CC);
    TColor HoverBackground = HexColor(0x47AAD9);
    TColor HoverText = HexColor(0x010101);
    TColor PressedBackground = HexColor(0x7CC3E4);
    TColor PressedText = HexColor(0x010101);
    TColor InactiveButtonText = HexColor(0x999999);
    TColor InactiveButtonBackground = HexColor(0xFFFFFF);

    friend bool operator==(const TTitleBarColors&, const TTitleBarColors&) = default;
};

// The tab strip's looks, one per style.
enum TTabStripStyle { tssLight, tssVS2012, tssDark };

// The platform's image-list modes for disabled icons the styles use.
enum TDisabledImageMode { dimDarkGrey = 2, dimGrey = 3 };

// What a style command changes on the window, one operation per step, called in step order.
class IStyleTarget {
public:
    virtual ~IStyleTarget() = default;

    virtual void SuspendClientLayout() = 0;
    virtual void ResumeClientLayout() = 0;
    // Colours of the tool bar, the menus and the status bar.
    virtual void SetToolbarSkin(const TSkinData& ASkin) = 0;
    // The look of the standard controls; null for the platform's own look.
    virtual void SetVisualStyle(const TVisualStyleData* AStyle) = 0;
    virtual void SetDisabledImageMode(TDisabledImageMode AMode) = 0;
    virtual void SetTitleBarColors(const TTitleBarColors& AColors) = 0;
    virtual void SetCustomTitleBar(bool AOn) = 0;
    virtual void SetWindowColor(TColor AColor) = 0;
    virtual void SetWindowFontColor(TColor AColor) = 0;
    virtual void SetTabStripStyle(TTabStripStyle AStyle) = 0;
    virtual void SetBottomBarVisible(bool AVisible) = 0;
    // Pixels at 96 dpi; the window scales them.
    virtual void SetClientBottomMargin(int APixels) = 0;
    virtual void SetToolbarFullWidth(bool AFullWidth) = 0;
    virtual void SetResetImageIndex(int AIndex) = 0;
    // m_UIStyle, then the colour scheme from the sources, then the layout metrics.
    virtual void SetUIStyle(TUIStyle AStyle, const TStyleSources& ASources) = 0;
    virtual void AfterStyleChange() = 0;
};

class TStyleCommands {
public:
    TStyleCommands();

    // Reads the three embedded skins and the two embedded visual styles; throws when one of
    // them is missing or damaged.
    void LoadSkins();
    void AddSkinFromResource(const QString& AResName);

    void StyleLightExecute(IStyleTarget& ATarget);
    void StyleModernExecute(IStyleTarget& ATarget);
    void StyleDarkExecute(IStyleTarget& ATarget);
    void Execute(TUIStyle AStyle, IStyleTarget& ATarget);

    // Runs the command of the style a stored name means (ignoring case). A name that is none
    // of the three applies Modern, the style of a first start. Returns the style applied.
    TUIStyle ApplyStyleByName(const QString& AName, IStyleTarget& ATarget);

    // A skin loaded under its name ("Light", "Modern", "Dark"); null when absent.
    const TSkinData* Skin(const QString& AName) const;
    const TTitleBarColors& TitleBarColors() const { return m_titleBar; }

private:
    struct TStyleSteps;
    void Run(const TStyleSteps& AStyle, IStyleTarget& ATarget);
    const TVisualStyleData* VisualStyle(const char* AResName);

    std::map<QString, TSkinData> m_skins; // by case-folded name
    std::map<QString, TVisualStyleData> m_visualStyles;
    TTitleBarColors m_titleBar;
};
