#pragma once

// Colours as the controls and the diagram store them, and the integer
// multiply-divide every pixel computation of the controls relies on.
//
// A TColor is 32 bits. With a high byte of 0 it is an explicit RGB value with
// red in the low byte, then green, then blue (0x00BBGGRR). With a high byte of
// 0xFF the low byte numbers a system colour; it is resolved through the active
// QPalette at the moment it is drawn, so a palette change recolours it.

#include <cstdint>

#include <QColor>
#include <QPaintDevice>
#include <QPalette>

using TColor = std::uint32_t;

// Builds an explicit colour from its channels (each taken modulo 256).
constexpr TColor RGB(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Builds an explicit colour from the usual #RRGGBB notation: HexColor(0xA0A0A4).
constexpr TColor HexColor(std::uint32_t rrggbb) {
    return RGB(static_cast<int>((rrggbb >> 16) & 0xFF), static_cast<int>((rrggbb >> 8) & 0xFF),
               static_cast<int>(rrggbb & 0xFF));
}

constexpr int GetRValue(TColor c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

constexpr TColor SystemColorFlag = 0xFF000000u;

// True for a system-colour reference (high byte 0xFF).
constexpr bool IsSystemColor(TColor c) {
    return (c & 0xFF000000u) == SystemColorFlag;
}

// The system colours, numbered by the platform's colour indexes.
constexpr TColor clScrollBar = SystemColorFlag | 0;
constexpr TColor clBackground = SystemColorFlag | 1;
constexpr TColor clActiveCaption = SystemColorFlag | 2;
constexpr TColor clInactiveCaption = SystemColorFlag | 3;
constexpr TColor clMenu = SystemColorFlag | 4;
constexpr TColor clWindow = SystemColorFlag | 5;
constexpr TColor clWindowFrame = SystemColorFlag | 6;
constexpr TColor clMenuText = SystemColorFlag | 7;
constexpr TColor clWindowText = SystemColorFlag | 8;
constexpr TColor clCaptionText = SystemColorFlag | 9;
constexpr TColor clActiveBorder = SystemColorFlag | 10;
constexpr TColor clInactiveBorder = SystemColorFlag | 11;
constexpr TColor clAppWorkSpace = SystemColorFlag | 12;
constexpr TColor clHighlight = SystemColorFlag | 13;
constexpr TColor clHighlightText = SystemColorFlag | 14;
constexpr TColor clBtnFace = SystemColorFlag | 15;
constexpr TColor clBtnShadow = SystemColorFlag | 16;
constexpr TColor clGrayText = SystemColorFlag | 17;
constexpr TColor clBtnText = SystemColorFlag | 18;
constexpr TColor clInactiveCaptionText = SystemColorFlag | 19;
constexpr TColor clBtnHighlight = SystemColorFlag | 20;
constexpr TColor cl3DDkShadow = SystemColorFlag | 21;
constexpr TColor cl3DLight = SystemColorFlag | 22;
constexpr TColor clInfoText = SystemColorFlag | 23;
constexpr TColor clInfoBk = SystemColorFlag | 24;
constexpr TColor clHotLight = SystemColorFlag | 26;
constexpr TColor clGradientActiveCaption = SystemColorFlag | 27;
constexpr TColor clGradientInactiveCaption = SystemColorFlag | 28;
constexpr TColor clMenuHighlight = SystemColorFlag | 29;
constexpr TColor clMenuBar = SystemColorFlag | 30;

// The standard explicit colours.
constexpr TColor clBlack = HexColor(0x000000);
constexpr TColor clMaroon = HexColor(0x800000);
constexpr TColor clGreen = HexColor(0x008000);
constexpr TColor clOlive = HexColor(0x808000);
constexpr TColor clNavy = HexColor(0x000080);
constexpr TColor clPurple = HexColor(0x800080);
constexpr TColor clTeal = HexColor(0x008080);
constexpr TColor clGray = HexColor(0x808080);
constexpr TColor clSilver = HexColor(0xC0C0C0);
constexpr TColor clRed = HexColor(0xFF0000);
constexpr TColor clLime = HexColor(0x00FF00);
constexpr TColor clYellow = HexColor(0xFFFF00);
constexpr TColor clBlue = HexColor(0x0000FF);
constexpr TColor clFuchsia = HexColor(0xFF00FF);
constexpr TColor clAqua = HexColor(0x00FFFF);
constexpr TColor clWhite = HexColor(0xFFFFFF);
constexpr TColor clMoneyGreen = HexColor(0xC0DCC0);
constexpr TColor clSkyBlue = HexColor(0xA6CAF0);
constexpr TColor clCream = HexColor(0xFFFBF0);
constexpr TColor clMedGray = HexColor(0xA0A0A4);

// "No colour" (draw nothing) and "the control's default colour".
constexpr TColor clNone = 0x1FFFFFFFu;
constexpr TColor clDefault = 0x20000000u;

// The palette role (and group) a system colour index is resolved through.
struct SystemColorRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
SystemColorRole SystemColorRoleOf(int index);

// Resolves a colour to an explicit RGB TColor. System colours are looked up in
// `palette`; the overload without a palette uses the application's palette.
// clNone and clDefault resolve as the platform does: clDefault as the window
// colour, clNone to black. Any other value keeps only its RGB bytes.
TColor ColorToRGB(TColor color, const QPalette& palette);
TColor ColorToRGB(TColor color);

// The same, as an opaque QColor ready for a QPainter.
QColor ToQColor(TColor color, const QPalette& palette);
QColor ToQColor(TColor color);

// The palette system colours resolve through when painting on `device`: the
// widget's own palette when the device is a widget, else the application's.
QPalette PaletteFor(const QPaintDevice* device);

// An explicit TColor from a QColor (alpha dropped).
TColor FromQColor(const QColor& color);

// a * b / c with a 64-bit intermediate product, rounded to the nearest integer
// with halves away from zero. Like the platform routine it answers -1 when c is
// 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);
