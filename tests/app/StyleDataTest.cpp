/*
 * Checks the two colour-data readers against the styles embedded in the program. TSkinData reads
 * line-based skin text, from an embedded resource or from a list of lines, and answers body,
 * border and text colours per element and state. TVisualStyleData reads a signature followed by a
 * zlib stream and answers system colours and a QPalette. The tables hold the expected #RRGGBB
 * values for each embedded style, and further cases feed small hand-made inputs to pin down which
 * colour notations are accepted and that damaged input raises an exception.
 */
#include "app/SkinData.h"
#include "app/VisualStyleData.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Resource names indexed by style number 0 to 2; the same index selects the column of
// TSkinRow::Colors and the expected name in the first test, so all three orders must stay aligned.
const char* const SkinResources[] = {"STYLE_LIGHT", "STYLE_MODERN", "STYLE_DARK"};

// Selects which of the three colour accessors a row is checked through.
enum TPart { Body, Border, Text };

// One expected colour: an element name and state, the part whose colour is read, and its value in
// each embedded style.
struct TSkinRow {
    const char* Element;
    TSkinState State;
    TPart Part;
    std::uint32_t Colors[3]; // #RRGGBB for Light, Modern, Dark
};

// The entries that define the window's look.
const TSkinRow SkinRows[] = {
    {"Dock", sksNormal, Body, {0xE7EFF5, 0x9CAAC1, 0x36414A}},
    {"Toolbar", sksNormal, Body, {0xE7EFF5, 0xBCC7D8, 0x36414A}},
    {"Toolbar", sksNormal, Text, {0x000000, 0x000000, 0xFFFFFF}},
    {"Separator", sksNormal, Body, {0x808080, 0x8591A2, 0x687077}},
    {"ToolbarItem", sksHotTrack, Body, {0xCADCE8, 0xFFF0D0, 0x242C32}},
    {"ToolbarItem", sksPushed, Body, {0xA7C5DC, 0xFFE8A6, 0x545D65}},
    {"ToolbarItem", sksChecked, Body, {0xA6C4DB, 0xFFEFBB, 0x35658E}},
    {"ToolbarItem", sksCheckedAndHotTrack, Body, {0x93B8D3, 0xFFFFFF, 0x1A7BC8}},
    {"Popup", sksNormal, Body, {0xFFFFFF, 0xDCE1E8, 0x36414A}},
    {"Popup", sksNormal, Border, {0xC4D3DA, 0xC0C0C0, 0x222B32}},
    {"MenuItem", sksHotTrack, Body, {0xCCE8FF, 0xFFF0D0, 0x35658E}},
    {"MenuItem", sksChecked, Body, {0xCCE8FF, 0xFFEFBB, 0x35658E}},
    {"StatusBar", sksNormal, Body, {0xE7EFF5, 0x293955, 0x36414A}},
    {"StatusBar", sksNormal, Text, {0x000000, 0xFFFFFF, 0xFFFFFF}},
    {"Window", sksNormal, Body, {0xE7EFF5, 0x293955, 0x2D2F32}},
    {"Window", sksNormal, Border, {0xCEDEEC, 0x293955, 0x4F5E6B}},
    {"Window", sksNormal, Text, {0x000000, 0xFFFFFF, 0xFFFFFF}},
    {"WindowTitleBar", sksNormal, Body, {0x1762A1, 0x4C5F81, 0x2D2D30}},
    {"Tab", sksChecked, Body, {0x1762A1, 0xFFF0D0, 0x1562A3}},
};

// For each embedded skin, checks its name and every row of SkinRows, then checks that a further
// set of elements exists, without checking their colours.
TEST(SkinData, EmbeddedSkinsCarryTheEntriesThatDefineTheWindow) {
    const char* const names[] = {"Light", "Modern", "Dark"};
    for (int style = 0; style < 3; ++style) {
        SCOPED_TRACE(SkinResources[style]);
        const TSkinData skin = TSkinData::FromResource(QString::fromLatin1(SkinResources[style]));
        EXPECT_EQ(skin.Name(), QString::fromLatin1(names[style]));
        for (const TSkinRow& row : SkinRows) {
            // The state is traced as its integer value, so a failing row shows the element and the
            // numeric state.
            SCOPED_TRACE(std::string(row.Element) + " state " + std::to_string(row.State));
            const QString element = QString::fromLatin1(row.Element);
            const TColor got = row.Part == Body     ? skin.BodyColor(element, row.State)
                               : row.Part == Border ? skin.BorderColor(element, row.State)
                                                    : skin.TextColor(element, row.State);
            EXPECT_EQ(got, HexColor(row.Colors[style]));
        }
        for (const char* element :
             {"Button", "CheckBox", "Edit", "Header", "ListItem", "ProgressBar", "TrackBar", "Grip",
              "Gutter", "Splitter", "DockablePanel", "MenuBar"})
            EXPECT_TRUE(skin.Elements().contains(QString::fromLatin1(element))) << element;
    }
}

// Reads the raw light skin text and expects a $-hex value, a named cl constant and CRLF line
// breaks in it, so the first test passing shows the parser handles all three.
TEST(SkinData, EmbeddedSkinsUseBothColourNotations) {
    QFile file(QStringLiteral(":/RT_STYLE/STYLE_LIGHT"));
    (void)TSkinData::FromResource(QStringLiteral("STYLE_LIGHT")); // registers the resources
    // Opening must come after FromResource: the resource path only exists once that call has
    // registered the resources.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("$00F5EFE7")); // #E7EFF5 as $00BBGGRR
    EXPECT_TRUE(text.contains("clWhite"));
    EXPECT_TRUE(text.contains("\r\n"));
}

// ParseSkinColor returns nullopt for anything it rejects. A $ value needs exactly eight hex digits
// and no sign, so the seven- and nine-digit, non-hex and +-prefixed cases fail. A name needs the
// cl prefix but matches in any letter case, as CLWHITE shows.
TEST(SkinData, ParseSkinColor) {
    struct Case {
        const char* text;
        std::optional<TColor> expected;
    };
    // The $FF00000F case expects a value whose high byte is FF to come out as the named clBtnFace,
    // so both notations reach the same system colour; $00000000 likewise equals clBlack.
    const Case cases[] = {
        {"$00F5EFE7", HexColor(0xE7EFF5)},
        {"$00000000", clBlack},
        {"$FF00000F", clBtnFace},
        {"clWhite", clWhite},
        {"CLWHITE", clWhite},
        {"clNone", clNone},
        {"clBtnFace", clBtnFace},
        {"$0F5EFE7", std::nullopt},
        {"$000F5EFE7", std::nullopt},
        {"$00GGEFE7", std::nullopt},
        {"$+0F5EFE7", std::nullopt},
        {"00F5EFE7", std::nullopt},
        {"white", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSkinColor(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// Parse takes text already split into lines; a line starting with ';' and an extra key such as
// Author are accepted. Section names and keys match in any letter case: [tab] is found as TAB and
// as Tab, and checked.body fills the body for sksChecked.
TEST(SkinData, AbsentEntriesGiveNoColour) {
    const TSkinData skin = TSkinData::Parse(
        {QStringLiteral("; a comment"), QStringLiteral("[Skin]"), QStringLiteral("Name=Tiny"),
         QStringLiteral("Author=me"), QStringLiteral("[tab]"),
         QStringLiteral("checked.body = 2, $00332211, clRed, clNone, $00000001")});
    EXPECT_EQ(skin.Name(), QStringLiteral("Tiny"));
    ASSERT_NE(skin.Entry(QStringLiteral("TAB"), sksChecked), nullptr);
    // The first field of a body value is the fill type; 2 is expected to read as
    // sftVerticalGradient.
    EXPECT_EQ(skin.Entry(QStringLiteral("Tab"), sksChecked)->Body.FillType, sftVerticalGradient);
    // The index counts fields after the fill type, starting at 1: in 2, $00332211, clRed, clNone,
    // $00000001, index 2 is clRed and index 4 is the raw value 1. Index 5 is past the end and
    // gives clNone rather than an error.
    EXPECT_EQ(skin.BodyColor(QStringLiteral("Tab"), sksChecked, 2), clRed);
    EXPECT_EQ(skin.BodyColor(QStringLiteral("Tab"), sksChecked, 4), 0x00000001u);
    EXPECT_EQ(skin.BodyColor(QStringLiteral("Tab"), sksChecked, 5), clNone);
    // Every missing piece reads as clNone: an unset state of a known element, an unset text
    // colour, and an element with no section at all.
    EXPECT_EQ(skin.BodyColor(QStringLiteral("Tab"), sksNormal), clNone);
    EXPECT_EQ(skin.TextColor(QStringLiteral("Tab"), sksChecked), clNone);
    EXPECT_EQ(skin.BodyColor(QStringLiteral("Dock"), sksNormal), clNone);
}

// Parse raises TSkinFormatError, and its message must name the cause. When the Name key is missing
// or the input is empty, the message names Name; otherwise it gives the 1-based number of the
// first bad line, counting every entry of the list.
TEST(SkinData, MalformedSkinsAreRefusedNamingTheLine) {
    struct Case {
        const char* name;
        QStringList lines;
        const char* expectedInMessage;
    };
    // A body value needs exactly five fields, the fill type and four colours. Fill type 9, the
    // state Hovered and the part Glow are outside the known sets, and an unclosed bracket counts
    // as a bad line.
    const Case cases[] = {
        {"no name", {"[Skin]", "Author=x", "[Tab]"}, "Name"},
        {"empty", {}, "Name"},
        {"value before any section", {"Name=x", "[Skin]"}, "line 1"},
        {"bad colour",
         {"[Skin]", "Name=x", "[Tab]", "Normal.Body=1, $00GG0000, clNone, clNone, clNone"},
         "line 4"},
        {"four fields",
         {"[Skin]", "Name=x", "[Tab]", "Normal.Body=1, clNone, clNone, clNone"},
         "line 4"},
        {"bad fill type",
         {"[Skin]", "Name=x", "[Tab]", "Normal.Body=9, clNone, clNone, clNone, clNone"},
         "line 4"},
        {"unknown state",
         {"[Skin]", "Name=x", "[Tab]", "Hovered.Body=1, clNone, clNone, clNone, clNone"},
         "line 4"},
        {"unknown part", {"[Skin]", "Name=x", "[Tab]", "Normal.Glow=clRed"}, "line 4"},
        {"bad text colour", {"[Skin]", "Name=x", "[Tab]", "Normal.TextColor=red"}, "line 4"},
        {"no equals sign", {"[Skin]", "Name=x", "[Tab]", "Normal.TextColor"}, "line 4"},
        {"broken section", {"[Skin]", "Name=x", "[Tab"}, "line 3"},
    };
    // An exception of any other type escapes the try block and gtest records the test as failed,
    // so a case passes only with TSkinFormatError.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TSkinData::Parse(c.lines);
            ADD_FAILURE() << "accepted";
        } catch (const TSkinFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expectedInMessage), std::string::npos)
                << e.what();
        }
    }
}

// An unknown name throws std::runtime_error. STYLE_MODERN exists as a skin, but no visual style is
// expected under that name.
TEST(SkinData, AMissingResourceIsReported) {
    EXPECT_THROW(TSkinData::FromResource(QStringLiteral("STYLE_NONE")), std::runtime_error);
    EXPECT_THROW(TVisualStyleData::FromResource(QStringLiteral("STYLE_MODERN")),
                 std::runtime_error);
}

// ---------------------------------------------------------------- visual styles

struct TSystemRow {
    // The system colour constant that is looked up, followed by its expected #RRGGBB in the light
    // style and in the dark style.
    TColor System;
    std::uint32_t Light, Dark;
};

const TSystemRow SystemRows[] = {
    {clBtnFace, 0xE7EFF5, 0x36414A},      {clActiveCaption, 0x1762A1, 0x1562A3},
    {clBtnHighlight, 0xCDDDEB, 0x43515C}, {clBtnText, 0x000000, 0xFFFFFF},
    {clWindow, 0xFFFFFF, 0x2D2F32},
};

TEST(VisualStyleData, EmbeddedStylesCarryTheirSystemColours) {
    const TVisualStyleData light = TVisualStyleData::FromResource(QStringLiteral("STYLE_LIGHT"));
    const TVisualStyleData dark = TVisualStyleData::FromResource(QStringLiteral("STYLE_DARK"));
    EXPECT_EQ(light.Name(), QStringLiteral("Light"));
    EXPECT_EQ(dark.Name(), QStringLiteral("Dark"));
    for (const TSystemRow& row : SystemRows) {
        // The system constant's low byte is streamed, so a failure shows which row broke.
        EXPECT_EQ(light.SystemColor(row.System), HexColor(row.Light)) << (row.System & 0xFF);
        EXPECT_EQ(dark.SystemColor(row.System), HexColor(row.Dark)) << (row.System & 0xFF);
    }
    EXPECT_EQ(light.SystemColor(clWhite), clNone); // not a system colour

    // Palette() maps system colours onto roles. In the dark style, Window gets clBtnFace's 36414A,
    // Base gets clWindow's 2D2F32 and ButtonText gets clBtnText's FFFFFF, all matching SystemRows.
    const QPalette palette = dark.Palette();
    EXPECT_EQ(palette.color(QPalette::Window), QColor(0x36, 0x41, 0x4A));
    EXPECT_EQ(palette.color(QPalette::Base), QColor(0x2D, 0x2F, 0x32));
    EXPECT_EQ(palette.color(QPalette::ButtonText), QColor(Qt::white));
}

TEST(VisualStyleData, StoredFormIsTheSignatureAndAZlibStream) {
    QFile file(QStringLiteral(":/VCLSTYLE/STYLE_DARK"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The 13-character signature is followed directly by the stream, so byte 13 is the stream's
    // first byte.
    ASSERT_TRUE(data.startsWith("VCL_STYLE 2.0"));
    EXPECT_EQ(static_cast<unsigned char>(data.at(13)), 0x78); // zlib header

    // Over 20000 padding lines, in a section Parse must pass over, put the only system colour at
    // the very end of a long stream. It is found only if Encode and Parse carry the whole text
    // through.
    QString big = QStringLiteral("[Style]\nName=Big\n[Padding]\n");
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("Line%1=some text to make the stream long\n").arg(i);
    // Visual style text writes colours as #RRGGBB, unlike the skin notations.
    big += QStringLiteral("[SystemColors]\nclWindow=#123456\n");
    const TVisualStyleData parsed = TVisualStyleData::Parse(TVisualStyleData::Encode(big));
    EXPECT_EQ(parsed.Name(), QStringLiteral("Big"));
    EXPECT_EQ(parsed.SystemColor(clWindow), HexColor(0x123456));
}

TEST(VisualStyleData, DamagedDataIsRefused) {
    const QByteArray good = TVisualStyleData::Encode(
        QStringLiteral("[Style]\nName=X\n[SystemColors]\nclWindow=#123456\n"));
    struct Case {
        const char* name;
        QByteArray data;
    };
    // Every case must throw TStyleDataError. The cases are a wrong or lone signature, a stream cut
    // by its last six bytes or not zlib at all, a missing Name, a five-digit colour, and a key
    // that is not a system colour (clWhite included, as SystemColor also treats it). The last case
    // is a line without '='.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"wrong signature", QByteArray("VCL_STYLE 1.0") + good.mid(13)},
        {"signature only", good.left(13)},
        {"truncated stream", good.left(good.size() - 6)},
        {"garbage stream", QByteArray("VCL_STYLE 2.0") + QByteArray(40, 'x')},
        {"no name", TVisualStyleData::Encode(QStringLiteral("[SystemColors]\nclWindow=#123456\n"))},
        {"bad colour", TVisualStyleData::Encode(
                           QStringLiteral("[Style]\nName=X\n[SystemColors]\nclWindow=#12345\n"))},
        {"unknown system colour", TVisualStyleData::Encode(QStringLiteral(
                                      "[Style]\nName=X\n[SystemColors]\nclSparkle=#123456\n"))},
        {"explicit colour as key", TVisualStyleData::Encode(QStringLiteral(
                                       "[Style]\nName=X\n[SystemColors]\nclWhite=#123456\n"))},
        {"no equals sign", TVisualStyleData::Encode(QStringLiteral("[Style]\nName=X\njunk\n"))},
    };
    for (const Case& c : cases)
        EXPECT_THROW(TVisualStyleData::Parse(c.data), TStyleDataError) << c.name;
    // The undamaged data parses, so each failure above comes from its damage and not from the text
    // itself.
    EXPECT_NO_THROW(TVisualStyleData::Parse(good));
}

} // namespace
