#include "controls/KestColor.h"

#include <array>
#include <cstdlib>
#include <limits>

#include <QGuiApplication>
#include <QWidget>

namespace {

constexpr QPalette::ColorGroup Active = QPalette::Active;
constexpr QPalette::ColorGroup Inactive = QPalette::Inactive;
constexpr QPalette::ColorGroup Disabled = QPalette::Disabled;

// Indexed by the low byte of a system colour reference.
constexpr std::array<SystemColorRole, 31> SystemColorRoles = {{
    {Active, QPalette::Button},            // scroll bar
    {Active, QPalette::Window},            // desktop background
    {Active, QPalette::Highlight},         // active caption
    {Inactive, QPalette::Highlight},       // inactive caption
    {Active, QPalette::Window},            // menu
    {Active, QPalette::Base},              // window
    {Active, QPalette::Shadow},            // window frame
    {Active, QPalette::WindowText},        // menu text
    {Active, QPalette::Text},              // window text
    {Active, QPalette::HighlightedText},   // caption text
    {Active, QPalette::Window},            // active border
    {Active, QPalette::Window},            // inactive border
    {Active, QPalette::Dark},              // application work space
    {Active, QPalette::Highlight},         // highlight
    {Active, QPalette::HighlightedText},   // highlight text
    {Active, QPalette::Button},            // button face
    {Active, QPalette::Dark},              // button shadow
    {Disabled, QPalette::Text},            // grey text
    {Active, QPalette::ButtonText},        // button text
    {Inactive, QPalette::HighlightedText}, // inactive caption text
    {Active, QPalette::Light},             // button highlight
    {Active, QPalette::Shadow},            // 3-D dark shadow
    {Active, QPalette::Midlight},          // 3-D light
    {Active, QPalette::ToolTipText},       // info text
    {Active, QPalette::ToolTipBase},       // info background
    {Active, QPalette::Window},            // (unused index)
    {Active, QPalette::Link},              // hot light
    {Active, QPalette::Highlight},         // gradient active caption
    {Inactive, QPalette::Highlight},       // gradient inactive caption
    {Active, QPalette::Highlight},         // menu highlight
    {Active, QPalette::Window},            // menu bar
}};

QPalette ApplicationPalette() {
    if (QGuiApplication::instance() == nullptr)
        return QPalette();
    return QGuiApplication::palette();
}

} // namespace

SystemColorRole SystemColorRoleOf(int index) {
    if (index < 0 || index >= static_cast<int>(SystemColorRoles.size()))
        return {Active, QPalette::Window};
    return SystemColorRoles[static_cast<std::size_t>(index)];
}

QPalette PaletteFor(const QPaintDevice* device) {
    if (device != nullptr && device->devType() == QInternal::Widget)
        return static_cast<const QWidget*>(device)->palette();
    return ApplicationPalette();
}

TColor FromQColor(const QColor& color) {
    return RGB(color.red(), color.green(), color.blue());
}

TColor ColorToRGB(TColor color, const QPalette& palette) {
    if (IsSystemColor(color)) {
        const SystemColorRole r = SystemColorRoleOf(static_cast<int>(color & 0xFF));
        return FromQColor(palette.color(r.group, r.role));
    }
    if (color == clDefault)
        return FromQColor(palette.color(QPalette::Active, QPalette::Base));
    if (color == clNone)
        return clBlack;
    return color & 0x00FFFFFFu;
}

TColor ColorToRGB(TColor color) {
    return ColorToRGB(color, ApplicationPalette());
}

QColor ToQColor(TColor color, const QPalette& palette) {
    const TColor rgb = ColorToRGB(color, palette);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QColor ToQColor(TColor color) {
    return ToQColor(color, ApplicationPalette());
}

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    std::int64_t quotient = product / c;
    const std::int64_t remainder = product % c;
    // Round half away from zero: compare twice the remainder with the divisor.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<std::int64_t>(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(quotient);
}
