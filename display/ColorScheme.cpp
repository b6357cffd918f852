/*
 * Fills a fifteen-entry colour table for each UI style and parses "#RRGGBB" texts. Each style
 * builder reads what it needs from TStyleSources through two readers that throw on missing input,
 * and it fills a local table. InitColorScheme assigns that table only once it is complete, so a
 * failure leaves the previous colours in place.
 */
#include "display/ColorScheme.h"

#include "controls/KestControls.h"

#include <stdexcept>

namespace {

// The value of one hexadecimal digit in either case, -1 for anything else.
int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Two hexadecimal digits; a pair that is not hexadecimal counts as 0.
int HexPair(const QString& text, int first) {
    const int high = HexDigit(text.at(first));
    const int low = HexDigit(text.at(first + 1));
    // Both digits must be valid: "1G" gives 0, not 1.
    return high < 0 || low < 0 ? 0 : high * 16 + low;
}

// The source readers: each throws when the style command did not provide what it names.
TColor VisualStyleColor(const TStyleSources& sources, TColor systemColor) {
    // An empty SystemColor means no visual style is in place. Light and Dark therefore throw here,
    // while Modern never calls this reader and does not.
    if (!sources.SystemColor)
        throw std::invalid_argument("the style needs its visual style's system colours");
    const TColor color = sources.SystemColor(systemColor);
    if (color == clNone)
        throw std::invalid_argument("the visual style lacks a system colour the scheme reads");
    return color;
}

// Light and Modern both read the skin for the top bevel, so both throw when no skin is in place.
TColor SkinTabCheckedBody(const TStyleSources& sources) {
    if (!sources.HasSkin)
        throw std::invalid_argument("the style needs its tool-bar skin");
    const TColor color = sources.TabCheckedBody;
    if (color == clNone)
        throw std::invalid_argument("the skin lacks the Tab, Checked body colour");
    return ColorToRGB(color);
}

using TTable = std::array<TColor, ElementTypeCount>;

// Light takes its background, border, selection and text colours from the visual style; only the
// box fill and the three status colours are fixed values.
TTable LightTable(const TStyleSources& s) {
    TTable t{};
    t[etBackground] = VisualStyleColor(s, clBtnFace);
    t[etBackgroundGradient] = t[etBackground];
    t[etTopBevel] = SkinTabCheckedBody(s);
    t[etBox] = HexColor(0xFFFFFF);
    t[etBoxBorder] = VisualStyleColor(s, clActiveCaption);
    t[etBoxSelected] = VisualStyleColor(s, clBtnHighlight);
    t[etBoxSelectedBorder] = t[etBoxBorder];
    t[etConnectorBody] = t[etBoxSelected];
    t[etConnectorTopLeft] = t[etBoxBorder];
    t[etConnectorBottomRight] = t[etBoxBorder];
    t[etDisplayName] = VisualStyleColor(s, clBtnText);
    t[etDisplayParam] = VisualStyleColor(s, clBtnText);
    t[etStatusOk] = HexColor(0x008000);
    t[etStatusError] = HexColor(0xFF0000);
    t[etStatusWarning] = HexColor(0x800000);
    return t;
}

TTable ModernTable(const TStyleSources& s) {
    TTable t{};
    t[etBackground] = HexColor(0x9CAAC1);
    t[etBackgroundGradient] = HexColor(0xBCC7D8);
    t[etTopBevel] = SkinTabCheckedBody(s);
    t[etBox] = HexColor(0xFCFDFE);
    t[etBoxBorder] = HexColor(0x656C8D);
    // The selected box shares the top bevel's skin colour.
    t[etBoxSelected] = SkinTabCheckedBody(s);
    t[etBoxSelectedBorder] = HexColor(0x656C8D);
    t[etConnectorBody] = HexColor(0xD2E6FA);
    t[etConnectorTopLeft] = t[etBoxBorder];
    t[etConnectorBottomRight] = t[etBoxBorder];
    t[etDisplayName] = HexColor(0x000080);
    t[etDisplayParam] = HexColor(0x000000);
    t[etStatusOk] = HexColor(0x008000);
    t[etStatusError] = HexColor(0xFF0000);
    t[etStatusWarning] = HexColor(0x800000);
    return t;
}

TTable DarkTable(const TStyleSources& s) {
    TTable t{};
    t[etBackground] = VisualStyleColor(s, clWindow);
    t[etBackgroundGradient] = t[etBackground];
    t[etTopBevel] = VisualStyleColor(s, clActiveCaption);
    // The box takes the main window's colour, which needs no visual style entry, and the border
    // below equals it.
    t[etBox] = ColorToRGB(s.WindowColor);
    t[etBoxBorder] = t[etBox];
    t[etBoxSelected] = VisualStyleColor(s, clActiveCaption);
    t[etBoxSelectedBorder] = VisualStyleColor(s, clActiveCaption);
    t[etConnectorBody] = BlendColors(t[etBox], clWhite, 50);
    t[etConnectorTopLeft] = t[etBoxBorder];
    t[etConnectorBottomRight] = t[etBoxBorder];
    t[etDisplayName] = VisualStyleColor(s, clBtnText);
    t[etDisplayParam] = VisualStyleColor(s, clBtnText);
    t[etStatusOk] = ParseHexColor(QStringLiteral("#49AB83"));
    t[etStatusError] = ParseHexColor(QStringLiteral("#FFB243"));
    t[etStatusWarning] = HexColor(0xFFFF00);
    return t;
}

} // namespace

TColor ParseHexColor(const QString& AText) {
    // Length and '#' are checked first, so "#FFF" or "102030" give ColorSchemeNoColor, while
    // "#GG0000" passes and gives 0 for red.
    if (AText.size() != 7 || !AText.startsWith(u'#'))
        return ColorSchemeNoColor;
    const int r = HexPair(AText, 1);
    const int g = HexPair(AText, 3);
    const int b = HexPair(AText, 5);
    // Red lands in the low byte: "#102030" gives r=16, g=32, b=48, and 16 + 256*32 + 65536*48 =
    // 3153936.
    return static_cast<TColor>(r + 256 * g + 65536 * b);
}

void TColorScheme::InitColorScheme(TUIStyle AStyle, const TStyleSources& ASources) {
    switch (AStyle) {
    case uisLight:
        m_colors = LightTable(ASources);
        break;
    case uisModern:
        m_colors = ModernTable(ASources);
        break;
    case uisDark:
        m_colors = DarkTable(ASources);
        break;
    default:
        break; // not a style: the table stays as it is
    }
}

TColor TColorScheme::GetColor(TElementType AElementType) const {
    // An out-of-range kind yields clNone instead of indexing past the array; valid kinds are
    // 0..14.
    if (AElementType < 0 || AElementType >= ElementTypeCount)
        return clNone;
    return m_colors[AElementType];
}
