/*
 * Rebuilds the colour scheme for each UI style from the same skin, visual style and window colour
 * that the style command applies, then compares every element with a table of expected colours.
 * Applied gathers these sources per style and SchemeFor runs InitColorScheme on them. Other tests
 * feed hand-made sources to show which entries come from which source. They also show that a
 * missing source throws and leaves the earlier colours in place, and how ParseHexColor treats
 * malformed text.
 */
#include "display/ColorScheme.h"
#include "app/SkinData.h"
#include "app/StyleSources.h"
#include "app/VisualStyleData.h"
#include "controls/KestControls.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What each style command puts in place before it refills the scheme: its skin, its visual
// style (none for Modern) and the window colour it takes from the skin.
struct TAppliedStyle {
    // The skin from which the window colour is read, and the skin passed to the scheme as a
    // source.
    TSkinData Skin;
    // Left empty for Modern; Sources then passes nullptr for it.
    std::optional<TVisualStyleData> VisualStyle;
    // Tests overwrite this field to show that Dark takes its box colour from it.
    TColor WindowColor = 0;

    TStyleSources Sources() const {
        return StyleSourcesOf(&Skin, VisualStyle ? &*VisualStyle : nullptr, WindowColor);
    }
};

// Light and Dark take the window colour from the skin's window border, Modern from the skin's
// window body. Any style value other than Light or Modern falls through to Dark.
TAppliedStyle Applied(TUIStyle style) {
    switch (style) {
    case uisLight: {
        TSkinData skin = TSkinData::FromResource(QStringLiteral("STYLE_LIGHT"));
        const TColor window = skin.BorderColor(QStringLiteral("Window"), sksNormal, 1);
        return {skin, TVisualStyleData::FromResource(QStringLiteral("STYLE_LIGHT")), window};
    }
    case uisModern: {
        TSkinData skin = TSkinData::FromResource(QStringLiteral("STYLE_MODERN"));
        const TColor window = skin.BodyColor(QStringLiteral("Window"), sksNormal, 1);
        return {skin, std::nullopt, window};
    }
    case uisDark:
    default: {
        TSkinData skin = TSkinData::FromResource(QStringLiteral("STYLE_DARK"));
        const TColor window = skin.BorderColor(QStringLiteral("Window"), sksNormal, 1);
        return {skin, TVisualStyleData::FromResource(QStringLiteral("STYLE_DARK")), window};
    }
    }
}

// Builds a fresh scheme, so no colours from an earlier style can remain.
TColorScheme SchemeFor(TUIStyle style) {
    const TAppliedStyle applied = Applied(style);
    TColorScheme scheme;
    scheme.InitColorScheme(style, applied.Sources());
    return scheme;
}

struct TSchemeRow {
    TElementType Element;
    std::uint32_t Light, Modern, Dark; // #RRGGBB
};

// Expected colours per element and style, written as #RRGGBB and converted with HexColor before
// each comparison. The Dark column's box and connector body colours are the two values the blend
// check below ties together.
const TSchemeRow SchemeRows[] = {
    {etBackground, 0xE7EFF5, 0x9CAAC1, 0x2D2F32},
    {etBackgroundGradient, 0xE7EFF5, 0xBCC7D8, 0x2D2F32},
    {etTopBevel, 0x1762A1, 0xFFF0D0, 0x1562A3},
    {etBox, 0xFFFFFF, 0xFCFDFE, 0x4F5E6B},
    {etBoxBorder, 0x1762A1, 0x656C8D, 0x4F5E6B},
    {etBoxSelected, 0xCDDDEB, 0xFFF0D0, 0x1562A3},
    {etBoxSelectedBorder, 0x1762A1, 0x656C8D, 0x1562A3},
    {etConnectorBody, 0xCDDDEB, 0xD2E6FA, 0xA8AFB6},
    {etConnectorTopLeft, 0x1762A1, 0x656C8D, 0x4F5E6B},
    {etConnectorBottomRight, 0x1762A1, 0x656C8D, 0x4F5E6B},
    {etDisplayName, 0x000000, 0x000080, 0xFFFFFF},
    {etDisplayParam, 0x000000, 0x000000, 0xFFFFFF},
    {etStatusOk, 0x008000, 0x008000, 0x49AB83},
    {etStatusError, 0xFF0000, 0xFF0000, 0xFFB243},
    {etStatusWarning, 0x800000, 0x800000, 0xFFFF00},
};

TEST(ColorScheme, EachStyleYieldsItsTableFromTheEmbeddedData) {
    const TColorScheme light = SchemeFor(uisLight);
    const TColorScheme modern = SchemeFor(uisModern);
    const TColorScheme dark = SchemeFor(uisDark);
    for (const TSchemeRow& row : SchemeRows) {
        // The element is printed with any failure, because a row holds three comparisons.
        SCOPED_TRACE(row.Element);
        EXPECT_EQ(light.GetColor(row.Element), HexColor(row.Light));
        EXPECT_EQ(modern.GetColor(row.Element), HexColor(row.Modern));
        EXPECT_EQ(dark.GetColor(row.Element), HexColor(row.Dark));
    }
}

// A new scheme returns 0 for every element. Style value 3 is passed after Dark, and the status
// colour still holds Dark's value, so that value neither throws nor resets the table.
TEST(ColorScheme, IsBlackBeforeTheFirstStyleAndKeepsItsValuesForAnUnknownStyle) {
    TColorScheme scheme;
    for (const TSchemeRow& row : SchemeRows)
        EXPECT_EQ(scheme.GetColor(row.Element), 0u);
    const TAppliedStyle dark = Applied(uisDark);
    scheme.InitColorScheme(uisDark, dark.Sources());
    scheme.InitColorScheme(static_cast<TUIStyle>(3), dark.Sources());
    EXPECT_EQ(scheme.GetColor(etStatusOk), HexColor(0x49AB83));
}

// Every status colour is replaced on the switch, so none of Dark's values carries over into Light.
TEST(ColorScheme, DarkThenLightSwitchesTheStatusColours) {
    TColorScheme scheme;
    const TAppliedStyle dark = Applied(uisDark);
    scheme.InitColorScheme(uisDark, dark.Sources());
    EXPECT_EQ(scheme.GetColor(etStatusOk), HexColor(0x49AB83));
    EXPECT_EQ(scheme.GetColor(etStatusError), HexColor(0xFFB243));
    EXPECT_EQ(scheme.GetColor(etStatusWarning), HexColor(0xFFFF00));
    const TAppliedStyle light = Applied(uisLight);
    scheme.InitColorScheme(uisLight, light.Sources());
    EXPECT_EQ(scheme.GetColor(etStatusOk), HexColor(0x008000));
    EXPECT_EQ(scheme.GetColor(etStatusError), HexColor(0xFF0000));
    EXPECT_EQ(scheme.GetColor(etStatusWarning), HexColor(0x800000));
}

TEST(ColorScheme, ConnectorBodyFollowsSelectionInLightAndBlendsTheBoxWithWhiteInDark) {
    const TColorScheme light = SchemeFor(uisLight);
    EXPECT_EQ(light.GetColor(etConnectorBody), light.GetColor(etBoxSelected));

    // A different window colour shows that Dark mixes whatever the box colour is.
    TAppliedStyle dark = Applied(uisDark);
    // Black and an arbitrary colour are tried besides the table's value. In each case the box
    // equals the window colour, and the connector body equals that colour blended 50 with white.
    for (TColor window : {HexColor(0x4F5E6B), HexColor(0x000000), HexColor(0x102030)}) {
        dark.WindowColor = window;
        TColorScheme scheme;
        scheme.InitColorScheme(uisDark, dark.Sources());
        EXPECT_EQ(scheme.GetColor(etBox), window);
        EXPECT_EQ(scheme.GetColor(etConnectorBody), BlendColors(window, clWhite, 50));
    }
    // Worked example: blending the table's Dark box colour 0x4F5E6B with white at 50 gives its
    // Dark connector body 0xA8AFB6.
    EXPECT_EQ(BlendColors(HexColor(0x4F5E6B), clWhite, 50), HexColor(0xA8AFB6));
}

// The marked entries come from the sources, the others are fixed: a style whose data differs
// changes exactly the marked entries.
TEST(ColorScheme, MarkedEntriesAreTakenFromTheirSources) {
    // Each system colour is set to a distinct value, so every check below shows which entry fed
    // which element.
    const QByteArray lightStyle = TVisualStyleData::Encode(QStringLiteral(
        "[Style]\nName=Other\n[SystemColors]\nclBtnFace=#010203\nclActiveCaption=#040506\n"
        "clBtnHighlight=#070809\nclBtnText=#0A0B0C\nclWindow=#0D0E0F\n"));
    const TVisualStyleData other = TVisualStyleData::Parse(lightStyle);
    // The skin value $00332211 is expected to appear as #112233 in the scheme, so skin colours are
    // stored with their bytes in the reverse order of #RRGGBB.
    const TSkinData skin = TSkinData::Parse(
        {QStringLiteral("[Skin]"), QStringLiteral("Name=Other"), QStringLiteral("[Tab]"),
         QStringLiteral("Checked.Body=1, $00332211, clNone, clNone, clNone")});

    TColorScheme light;
    // Light takes the background and gradient from clBtnFace, the top bevel from the skin's tab,
    // the border from clActiveCaption, the selection from clBtnHighlight and the name from
    // clBtnText. The box stays white, whatever the 0x999999 window colour.
    light.InitColorScheme(uisLight, StyleSourcesOf(&skin, &other, HexColor(0x999999)));
    EXPECT_EQ(light.GetColor(etBackground), HexColor(0x010203));
    EXPECT_EQ(light.GetColor(etBackgroundGradient), HexColor(0x010203));
    EXPECT_EQ(light.GetColor(etTopBevel), HexColor(0x112233));
    EXPECT_EQ(light.GetColor(etBox), HexColor(0xFFFFFF));
    EXPECT_EQ(light.GetColor(etBoxBorder), HexColor(0x040506));
    EXPECT_EQ(light.GetColor(etBoxSelected), HexColor(0x070809));
    EXPECT_EQ(light.GetColor(etDisplayName), HexColor(0x0A0B0C));

    TColorScheme modern;
    // Modern takes the top bevel and the selection from the skin's tab; its background stays the
    // fixed table value.
    modern.InitColorScheme(uisModern, StyleSourcesOf(&skin, nullptr, HexColor(0x999999)));
    EXPECT_EQ(modern.GetColor(etTopBevel), HexColor(0x112233));
    EXPECT_EQ(modern.GetColor(etBoxSelected), HexColor(0x112233));
    EXPECT_EQ(modern.GetColor(etBackground), HexColor(0x9CAAC1));

    TColorScheme dark;
    // Dark takes the background from clWindow, the top bevel and selected border from
    // clActiveCaption, the box from the window colour, and the parameter text from clBtnText.
    dark.InitColorScheme(uisDark, StyleSourcesOf(&skin, &other, HexColor(0x999999)));
    EXPECT_EQ(dark.GetColor(etBackground), HexColor(0x0D0E0F));
    EXPECT_EQ(dark.GetColor(etTopBevel), HexColor(0x040506));
    EXPECT_EQ(dark.GetColor(etBox), HexColor(0x999999));
    EXPECT_EQ(dark.GetColor(etBoxSelectedBorder), HexColor(0x040506));
    EXPECT_EQ(dark.GetColor(etDisplayParam), HexColor(0x0A0B0C));
}

TEST(ColorScheme, AMissingSourceIsRefusedAndLeavesTheTable) {
    const TAppliedStyle light = Applied(uisLight);
    // A skin with no Tab section, which Modern needs.
    const TSkinData bare = TSkinData::Parse({QStringLiteral("[Skin]"), QStringLiteral("Name=X")});
    struct Case {
        const char* name;
        TUIStyle style;
        TStyleSources sources;
    };
    const Case cases[] = {
        {"Light without visual style", uisLight, StyleSourcesOf(&light.Skin, nullptr, 0)},
        {"Light without skin", uisLight, StyleSourcesOf(nullptr, &*light.VisualStyle, 0)},
        {"Modern without skin", uisModern, StyleSourcesOf(nullptr, nullptr, 0)},
        {"Modern with a skin lacking the tab", uisModern, StyleSourcesOf(&bare, nullptr, 0)},
        {"Dark without visual style", uisDark, StyleSourcesOf(&light.Skin, nullptr, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a complete Dark scheme, so it can show that the throw leaves
        // Dark's values untouched.
        TColorScheme scheme = SchemeFor(uisDark);
        EXPECT_THROW(scheme.InitColorScheme(c.style, c.sources), std::invalid_argument);
        EXPECT_EQ(scheme.GetColor(etStatusOk), HexColor(0x49AB83));
    }
}

TEST(ColorScheme, ParseHexColor) {
    struct Case {
        const char* text;
        TColor expected;
    };
    // Each two-digit pair is read on its own: a pair with a non-hex character, a sign or a space
    // becomes 0 while the other pairs are still read. A missing '#', the wrong length or empty
    // text gives ColorSchemeNoColor.
    const Case cases[] = {
        {"#49AB83", RGB(0x49, 0xAB, 0x83)}, {"#FFB243", RGB(0xFF, 0xB2, 0x43)},
        {"#ffb243", RGB(0xFF, 0xB2, 0x43)}, {"#000000", 0},
        {"#ZZAB83", RGB(0, 0xAB, 0x83)},    {"#4-AB83", RGB(0, 0xAB, 0x83)},
        {"#+1AB83", RGB(0, 0xAB, 0x83)},    {"# 1AB83", RGB(0, 0xAB, 0x83)},
        {"#49AB8G", RGB(0x49, 0xAB, 0)},    {"49AB83", ColorSchemeNoColor},
        {"#49AB8", ColorSchemeNoColor},     {"#49AB831", ColorSchemeNoColor},
        {"x49AB83", ColorSchemeNoColor},    {"", ColorSchemeNoColor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHexColor(QString::fromLatin1(c.text)), c.expected) << c.text;
    // The sentinel lies above any 24-bit colour value (0xFFFFFF), so no parsed colour can equal
    // it.
    EXPECT_EQ(ColorSchemeNoColor, 0x1FFFFFFFu);
}

} // namespace
