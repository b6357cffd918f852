/*
 * Checks that TStyleCommands applies a UI style by calling an IStyleTarget in a fixed order with
 * the style's values. TRecordingTarget logs each call's name and keeps what it was given.
 * ExpectedSteps builds the order each style must follow, and the parameterized cases hold each
 * style's values. Further tests cover lookup by stored name and a change from Dark to Light. They
 * also cover a step that throws and commands whose skins were never loaded.
 */
#include "app/ImageLists.h"
#include "app/StyleCommands.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

// Records every step a style command takes, in order, with what it was given.
class TRecordingTarget : public IStyleTarget {
public:
    std::vector<std::string> Steps;
    QString SkinName;
    // Starting at "unset" lets a test tell a call with no visual style, which records an empty
    // name, from no call at all.
    QString VisualStyle = QStringLiteral("unset");
    TDisabledImageMode DisabledMode{};
    TTitleBarColors TitleBar;
    TColor WindowColor = 0;
    TColor FontColor = 0;
    TTabStripStyle TabStyle{};
    bool BottomBar = false;
    // Sentinel values of -1 show a setter that was never called.
    int BottomMargin = -1;
    bool FullWidth = true;
    int ResetImage = -1;
    TUIStyle Style = uisModern;
    TColorScheme Scheme;
    // The step is logged before the throw, so a failing window colour still appears in Steps.
    bool FailAtWindowColor = false;

    void SuspendClientLayout() override { Steps.push_back("suspend"); }
    void ResumeClientLayout() override { Steps.push_back("resume"); }
    void SetToolbarSkin(const TSkinData& ASkin) override {
        Steps.push_back("skin");
        SkinName = ASkin.Name();
    }
    void SetVisualStyle(const TVisualStyleData* AStyle) override {
        Steps.push_back("visual style");
        // A null style is recorded as an empty name, which the Modern case expects as its platform
        // style.
        VisualStyle = AStyle ? AStyle->Name() : QString();
    }
    void SetDisabledImageMode(TDisabledImageMode AMode) override {
        Steps.push_back("disabled icons");
        DisabledMode = AMode;
    }
    void SetTitleBarColors(const TTitleBarColors& AColors) override {
        Steps.push_back("title bar colours");
        TitleBar = AColors;
    }
    void SetCustomTitleBar(bool) override { Steps.push_back("custom title bar"); }
    void SetWindowColor(TColor AColor) override {
        Steps.push_back("window colour");
        if (FailAtWindowColor)
            throw std::runtime_error("window colour failed");
        WindowColor = AColor;
    }
    void SetWindowFontColor(TColor AColor) override {
        Steps.push_back("font colour");
        FontColor = AColor;
    }
    void SetTabStripStyle(TTabStripStyle AStyle) override {
        Steps.push_back("tab style");
        TabStyle = AStyle;
    }
    void SetBottomBarVisible(bool AVisible) override {
        Steps.push_back("bottom bar");
        BottomBar = AVisible;
    }
    void SetClientBottomMargin(int APixels) override {
        Steps.push_back("bottom margin");
        BottomMargin = APixels;
    }
    void SetToolbarFullWidth(bool AFullWidth) override {
        Steps.push_back("tool bar width");
        FullWidth = AFullWidth;
    }
    void SetResetImageIndex(int AIndex) override {
        Steps.push_back("reset icons");
        ResetImage = AIndex;
    }
    void SetUIStyle(TUIStyle AStyle, const TStyleSources& ASources) override {
        Steps.push_back("style and scheme");
        Style = AStyle;
        // The scheme is built from the sources given, so the test can read the colours the style
        // would paint with.
        Scheme.InitColorScheme(AStyle, ASources);
    }
    void AfterStyleChange() override { Steps.push_back("after style change"); }
};

// The commands need LoadSkins before use; without it they throw before touching the target.
TStyleCommands LoadedCommands() {
    TStyleCommands commands;
    commands.LoadSkins();
    return commands;
}

// These steps run for every style, between the skin and visual style pair and the closing steps.
const std::vector<std::string> CommonTail{
    "disabled icons", "title bar colours", "custom title bar", "window colour", "font colour",
    "tab style",      "bottom bar",        "bottom margin"};

// For Modern this gives 16 steps: suspend, visual style and skin, the eight common steps, tool bar
// width, then reset icons, style and scheme, resume and after style change. Light and Dark give 15
// steps, with skin before visual style and no tool bar width step.
std::vector<std::string> ExpectedSteps(bool modern) {
    std::vector<std::string> steps{"suspend"};
    if (modern) {
        steps.insert(steps.end(), {"visual style", "skin"});
    } else {
        steps.insert(steps.end(), {"skin", "visual style"});
    }
    steps.insert(steps.end(), CommonTail.begin(), CommonTail.end());
    if (modern)
        steps.push_back("tool bar width");
    steps.insert(steps.end(), {"reset icons", "style and scheme", "resume", "after style change"});
    return steps;
}

struct TStyleCase {
    const char* Name;
    TUIStyle Style;
    const char* VisualStyle; // "" for the platform's own
    TDisabledImageMode DisabledMode;
    // TitleBar is expected as both the title background and the caption buttons' background.
    TColor TitleBar, Hover, HoverText, Pressed, PressedText;
    TColor WindowColor, FontColor;
    TTabStripStyle TabStyle;
    bool BottomBar;
    int BottomMargin;
    int ResetImage;
    // These colours are read from the scheme that SetUIStyle built, not from any setter.
    TColor Background, TopBevel, StatusOk;
};

// Test names carry the case name; parameters print as it too.
void PrintTo(const TStyleCase& c, std::ostream* os) {
    *os << c.Name;
}

class StyleSteps : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(StyleSteps, RunInOrderWithTheStylesValues) {
    const TStyleCase& c = GetParam();
    TStyleCommands commands = LoadedCommands();
    TRecordingTarget target;
    commands.Execute(c.Style, target);

    EXPECT_EQ(target.Steps, ExpectedSteps(c.Style == uisModern));
    // Each case's name is also the name of its skin, so the name serves as both test name and
    // expected skin.
    EXPECT_EQ(target.SkinName, QString::fromLatin1(c.Name));
    EXPECT_EQ(target.VisualStyle, QString::fromLatin1(c.VisualStyle));
    EXPECT_EQ(target.DisabledMode, c.DisabledMode);
    EXPECT_EQ(target.TitleBar.Background, c.TitleBar);
    EXPECT_EQ(target.TitleBar.ButtonBackground, c.TitleBar);
    EXPECT_EQ(target.TitleBar.HoverBackground, c.Hover);
    EXPECT_EQ(target.TitleBar.HoverText, c.HoverText);
    EXPECT_EQ(target.TitleBar.PressedBackground, c.Pressed);
    EXPECT_EQ(target.TitleBar.PressedText, c.PressedText);
    // The colours no style replaces stay at their first values.
    EXPECT_EQ(target.TitleBar.InactiveBackground, HexColor(0xFFFFFF));
    EXPECT_EQ(target.TitleBar.InactiveText, HexColor(0x999999));
    EXPECT_EQ(target.WindowColor, c.WindowColor);
    EXPECT_EQ(target.FontColor, c.FontColor);
    EXPECT_EQ(target.TabStyle, c.TabStyle);
    EXPECT_EQ(target.BottomBar, c.BottomBar);
    EXPECT_EQ(target.BottomMargin, c.BottomMargin);
    EXPECT_EQ(target.ResetImage, c.ResetImage);
    EXPECT_EQ(target.Style, c.Style);
    EXPECT_EQ(target.Scheme.GetColor(etBackground), c.Background);
    EXPECT_EQ(target.Scheme.GetColor(etTopBevel), c.TopBevel);
    EXPECT_EQ(target.Scheme.GetColor(etStatusOk), c.StatusOk);
}

// Modern keeps the platform's own visual style and tssVS2012 tabs, and shows the bottom bar with a
// margin of 1. Light and Dark hide the bar with a margin of 6, and only Dark uses the dark reset
// icon and dimDarkGrey.
INSTANTIATE_TEST_SUITE_P(
    StyleCommands, StyleSteps,
    ::testing::Values(
        TStyleCase{"Light", uisLight, "Light", dimGrey, HexColor(0x1762A1), HexColor(0xCADCE8),
                   HexColor(0x000000), HexColor(0xA7C5DC), HexColor(0x000000),
                   HexColor(0xCEDEEC), HexColor(0x000000), tssLight, false, 6, ciReset,
                   HexColor(0xE7EFF5), HexColor(0x1762A1), HexColor(0x008000)},
        TStyleCase{"Modern", uisModern, "", dimGrey, HexColor(0x4C5F81), HexColor(0xFFF0D0),
                   HexColor(0x000000), HexColor(0xFFE8A6), HexColor(0x000000),
                   HexColor(0x293955), HexColor(0xFFFFFF), tssVS2012, true, 1, ciReset,
                   HexColor(0x9CAAC1), HexColor(0xFFF0D0), HexColor(0x008000)},
        TStyleCase{"Dark", uisDark, "Dark", dimDarkGrey, HexColor(0x2D2D30), HexColor(0x3F3F41),
                   HexColor(0xFFFFFF), HexColor(0x007ACC), HexColor(0xFFFFFF),
                   HexColor(0x4F5E6B), HexColor(0xFFFFFF), tssDark, false, 6, ciResetDark,
                   HexColor(0x2D2F32), HexColor(0x1562A3), HexColor(0x49AB83)}),
    [](const auto& info) { return std::string(info.param.Name); });

// The unknown "Classic" falls back to Modern. Its background is the same 0x9CAAC1 as in the Modern
// case.
TEST(StyleCommands, StoredNamesInAnyCaseAndUnknownNamesGiveModern) {
    TStyleCommands commands = LoadedCommands();
    TRecordingTarget target;
    EXPECT_EQ(commands.ApplyStyleByName(QStringLiteral("dark"), target), uisDark);
    EXPECT_EQ(target.Style, uisDark);
    EXPECT_EQ(commands.ApplyStyleByName(QStringLiteral("Classic"), target), uisModern);
    EXPECT_EQ(target.Style, uisModern);
    EXPECT_EQ(target.Scheme.GetColor(etBackground), HexColor(0x9CAAC1));
}

// Light's caption colours replace Dark's rather than keeping them. The hover text, pressed
// background and reset icon equal the Light case's values.
TEST(StyleCommands, DarkThenLightRestoresTheCaptionButtonColours) {
    TStyleCommands commands = LoadedCommands();
    TRecordingTarget target;
    commands.StyleDarkExecute(target);
    commands.StyleLightExecute(target);
    EXPECT_EQ(target.TitleBar.HoverText, HexColor(0x000000));
    EXPECT_EQ(target.TitleBar.PressedBackground, HexColor(0xA7C5DC));
    EXPECT_EQ(target.ResetImage, ciReset);
}

// The window colour step throws. The exception still reaches the caller, and the last logged step
// is resume, so the suspended layout is always resumed.
TEST(StyleCommands, TheLayoutIsResumedWhenAStepFails) {
    TStyleCommands commands = LoadedCommands();
    TRecordingTarget target;
    target.FailAtWindowColor = true;
    EXPECT_THROW(commands.StyleLightExecute(target), std::runtime_error);
    ASSERT_FALSE(target.Steps.empty());
    EXPECT_EQ(target.Steps.back(), "resume");
}

// Without LoadSkins the command throws, and Steps stays empty, so not even the layout is
// suspended.
TEST(StyleCommands, ACommandWithoutItsSkinsFailsBeforeAnyStep) {
    TStyleCommands commands;
    TRecordingTarget target;
    EXPECT_THROW(commands.StyleDarkExecute(target), std::runtime_error);
    EXPECT_TRUE(target.Steps.empty());
}

} // namespace
