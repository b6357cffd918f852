/*
 * Applies one of three styles, Light, Modern or Dark, to a window through IStyleTarget. LoadSkins
 * fills two maps: tool-bar skins keyed by their case-folded skin name, and visual styles keyed by
 * resource name. Each style command hands a static TStyleSteps table to Run. Run looks up the skin
 * and the visual style before it touches the window, so a missing one throws with nothing changed.
 * It then makes the target's calls in a fixed order while client layout is suspended, and keeps
 * the title-bar colours in m_titleBar for TitleBarColors.
 */
#include "app/StyleCommands.h"

#include "app/ImageLists.h"
#include "app/Settings.h"
#include "app/StyleSources.h"

#include <stdexcept>

namespace {

// Element names looked up in the tool-bar skin.
const QString WindowTitleBar = QStringLiteral("WindowTitleBar");
const QString ToolbarItem = QStringLiteral("ToolbarItem");
const QString Window = QStringLiteral("Window");

// Resumes the client panel's layout when a step fails half-way.
class TLayoutSuspension {
public:
    // Suspends at once and resumes in the destructor, so the resume also runs when a Required
    // colour throws part-way through Run. Copying is deleted so each suspend gets exactly one
    // resume.
    explicit TLayoutSuspension(IStyleTarget& target) : m_target(target) {
        m_target.SuspendClientLayout();
    }
    ~TLayoutSuspension() { m_target.ResumeClientLayout(); }
    TLayoutSuspension(const TLayoutSuspension&) = delete;
    TLayoutSuspension& operator=(const TLayoutSuspension&) = delete;

private:
    IStyleTarget& m_target;
};

// clNone means the skin has no colour for that element and state. The style command then stops
// with an exception naming the missing colour instead of applying it.
TColor Required(TColor color, const char* what) {
    if (color == clNone)
        throw std::runtime_error(std::string("the tool-bar skin lacks ") + what);
    return color;
}

} // namespace

// What differs between the three style commands; the order of the steps is the same for all.
struct TStyleCommands::TStyleSteps {
    TUIStyle Style;
    const char* SkinName;
    const char* VisualStyleResource; // null: the platform's own look, set before the skin
    TDisabledImageMode DisabledMode;
    bool OwnCaptionButtonColors;     // Dark: fixed hover and pressed colours
    bool WindowColorFromBody;        // Modern: the Window body, else its border colour
    TTabStripStyle TabStyle;
    bool ShowBottomBar;
    int BottomMargin;
    bool NarrowToolbar;
    int ResetImage;
};

TStyleCommands::TStyleCommands() = default;

void TStyleCommands::LoadSkins() {
    AddSkinFromResource(QStringLiteral("STYLE_LIGHT"));
    AddSkinFromResource(QStringLiteral("STYLE_MODERN"));
    AddSkinFromResource(QStringLiteral("STYLE_DARK"));
    // Only Light and Dark have visual styles. Modern's table has a null resource and never asks
    // for one.
    for (const char* name : {"STYLE_LIGHT", "STYLE_DARK"})
        m_visualStyles.insert_or_assign(QString::fromLatin1(name),
                                        TVisualStyleData::FromResource(QString::fromLatin1(name)));
}

void TStyleCommands::AddSkinFromResource(const QString& AResName) {
    TSkinData skin = TSkinData::FromResource(AResName);
    // The key is the name stored in the skin, not the resource name. A later skin with the same
    // name, in any case, replaces the earlier one.
    const QString key = skin.Name().toCaseFolded();
    m_skins.insert_or_assign(key, std::move(skin));
}

const TSkinData* TStyleCommands::Skin(const QString& AName) const {
    const auto it = m_skins.find(AName.toCaseFolded());
    return it == m_skins.end() ? nullptr : &it->second;
}

// Throws rather than returning null, because in Run a null visual style means the platform's own
// look.
const TVisualStyleData* TStyleCommands::VisualStyle(const char* AResName) {
    const auto it = m_visualStyles.find(QString::fromLatin1(AResName));
    if (it == m_visualStyles.end())
        throw std::runtime_error(std::string("visual style not loaded: ") + AResName);
    return &it->second;
}

void TStyleCommands::StyleLightExecute(IStyleTarget& ATarget) {
    // Fields in declaration order: Light uses its own visual style, grey disabled icons, the
    // border colour for the window, no bottom bar, a bottom margin of 6 and a full-width tool bar.
    static constexpr TStyleSteps light{uisLight, "Light", "STYLE_LIGHT", dimGrey, false, false,
                                       tssLight, false, 6, false, ciReset};
    Run(light, ATarget);
}

void TStyleCommands::StyleModernExecute(IStyleTarget& ATarget) {
    // Modern: no visual style, the Window body colour, the bottom bar shown, a margin of 1 and a
    // narrow tool bar.
    static constexpr TStyleSteps modern{uisModern, "Modern", nullptr, dimGrey, false, true,
                                        tssVS2012, true, 1, true, ciReset};
    Run(modern, ATarget);
}

void TStyleCommands::StyleDarkExecute(IStyleTarget& ATarget) {
    static constexpr TStyleSteps dark{uisDark, "Dark", "STYLE_DARK", dimDarkGrey, true, false,
                                      tssDark, false, 6, false, ciResetDark};
    Run(dark, ATarget);
}

void TStyleCommands::Execute(TUIStyle AStyle, IStyleTarget& ATarget) {
    switch (AStyle) {
    case uisLight:
        StyleLightExecute(ATarget);
        break;
    case uisDark:
        StyleDarkExecute(ATarget);
        break;
    case uisModern:
        StyleModernExecute(ATarget);
        break;
    }
}

TUIStyle TStyleCommands::ApplyStyleByName(const QString& AName, IStyleTarget& ATarget) {
    const TUIStyle style = UIStyleFromName(AName).value_or(uisModern);
    Execute(style, ATarget);
    return style;
}

void TStyleCommands::Run(const TStyleSteps& AStyle, IStyleTarget& ATarget) {
    const TSkinData* skin = Skin(QString::fromLatin1(AStyle.SkinName));
    if (!skin)
        throw std::runtime_error(std::string("tool-bar skin not loaded: ") + AStyle.SkinName);
    const TVisualStyleData* visualStyle =
        AStyle.VisualStyleResource ? VisualStyle(AStyle.VisualStyleResource) : nullptr;
    {
        // The guard's block ends before AfterStyleChange, so layout resumes first. If a step
        // throws, AfterStyleChange is not reached.
        TLayoutSuspension suspension(ATarget);
        // With a visual style, the skin is set first and the visual style second. Without one, the
        // visual style is cleared before the skin is set.
        if (visualStyle) {
            ATarget.SetToolbarSkin(*skin);
            ATarget.SetVisualStyle(visualStyle);
        } else {
            ATarget.SetVisualStyle(nullptr);
            ATarget.SetToolbarSkin(*skin);
        }
        ATarget.SetDisabledImageMode(AStyle.DisabledMode);

        const TColor titleBar =
            Required(skin->BodyColor(WindowTitleBar, sksNormal, 1), "the title bar colour");
        // Only the background, button background, hover and pressed fields are assigned. Text and
        // the inactive colours keep whatever m_titleBar already holds.
        m_titleBar.Background = titleBar;
        m_titleBar.ButtonBackground = titleBar;
        if (AStyle.OwnCaptionButtonColors) {
            m_titleBar.HoverBackground = HexColor(0x3F3F41);
            m_titleBar.HoverText = HexColor(0xFFFFFF);
            m_titleBar.PressedBackground = HexColor(0x007ACC);
            m_titleBar.PressedText = HexColor(0xFFFFFF);
        } else {
            m_titleBar.HoverBackground =
                Required(skin->BodyColor(ToolbarItem, sksHotTrack, 1), "the hot item colour");
            m_titleBar.HoverText = HexColor(0x000000);
            m_titleBar.PressedBackground =
                Required(skin->BodyColor(ToolbarItem, sksPushed, 1), "the pushed item colour");
            m_titleBar.PressedText = HexColor(0x000000);
        }
        ATarget.SetTitleBarColors(m_titleBar);
        ATarget.SetCustomTitleBar(true);

        // The same colour is passed to SetWindowColor and to StyleSourcesOf, so the colour scheme
        // sees the window colour the window got.
        const TColor windowColor =
            Required(AStyle.WindowColorFromBody ? skin->BodyColor(Window, sksNormal, 1)
                                                : skin->BorderColor(Window, sksNormal, 1),
                     "the window colour");
        ATarget.SetWindowColor(windowColor);
        ATarget.SetWindowFontColor(
            Required(skin->TextColor(Window, sksNormal), "the window text colour"));
        ATarget.SetTabStripStyle(AStyle.TabStyle);
        ATarget.SetBottomBarVisible(AStyle.ShowBottomBar);
        ATarget.SetClientBottomMargin(AStyle.BottomMargin);
        if (AStyle.NarrowToolbar)
            ATarget.SetToolbarFullWidth(false);
        ATarget.SetResetImageIndex(AStyle.ResetImage);
        // For Modern, the sources carry no visual style.
        ATarget.SetUIStyle(AStyle.Style, StyleSourcesOf(skin, visualStyle, windowColor));
    }
    ATarget.AfterStyleChange();
}
