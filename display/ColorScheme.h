#pragma once

// The colour table of the status diagram. Every box, connector and the diagram area ask the main
// window for the colour of an element kind; the main window forwards to a TColorScheme, which a
// style command refills from the style's skin, visual style and window colour.

#include "controls/KestColor.h"

#include <QString>

#include <array>
#include <functional>

enum TUIStyle { uisLight = 0, uisModern = 1, uisDark = 2 };

// The diagram elements that have a colour, in table order.
enum TElementType {
    etBackground = 0,
    etBackgroundGradient = 1,
    etTopBevel = 2,
    etBox = 3,
    etBoxBorder = 4,
    etBoxSelected = 5,
    etBoxSelectedBorder = 6,
    etConnectorBody = 7,
    etConnectorTopLeft = 8,
    etConnectorBottomRight = 9,
    etDisplayName = 10,
    etDisplayParam = 11,
    etStatusOk = 12,
    etStatusError = 13,
    etStatusWarning = 14,
};
inline constexpr int ElementTypeCount = 15;

// The platform's "no colour" value, returned for colour texts that cannot be parsed.
inline constexpr TColor ColorSchemeNoColor = clNone; // 0x1FFFFFFF

// "#RRGGBB" -> TColor (red in the low byte). A pair that is not hexadecimal gives 0 for that
// channel; any text that is not 7 characters starting with '#' gives ColorSchemeNoColor.
TColor ParseHexColor(const QString& AText);

// What a style command has put in place before it refills the table, as the few colours the
// table reads of it (the style readers live above this layer: StyleSourcesOf builds this from
// them). The visual style is absent for Modern (the platform's own look); Light and Dark need it.
struct TStyleSources {
    // Whether a tool-bar skin is in place, and its body colour of a checked tab (clNone when
    // the skin lacks it).
    bool HasSkin = false;
    TColor TabCheckedBody = clNone;
    // The visual style's explicit colour for a system colour (clNone when it lacks one); empty
    // when no visual style is in place.
    std::function<TColor(TColor)> SystemColor;
    TColor WindowColor = 0; // the main window's colour
};

class TColorScheme {
public:
    // Fills the table for AStyle from ASources. A style value other than the three leaves the
    // table unchanged. Throws std::invalid_argument (table unchanged) when a source the style
    // reads is missing or lacks the entry.
    void InitColorScheme(TUIStyle AStyle, const TStyleSources& ASources);

    // The colour of one element; all 0 (black) before the first style is applied.
    TColor GetColor(TElementType AElementType) const;

private:
    std::array<TColor, ElementTypeCount> m_colors{};
};
