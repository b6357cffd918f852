/*
 * Keeps one window's placement as fractions of a monitor's bounds under a current-user registry
 * key. ReadCurrent loads and clamps each value, falling back to the defaults one by one;
 * PlacementRect turns the fractions back into pixels inside the chosen monitor;
 * ApplyWindowPlacement puts the widget there. CaptureWindowPlacement does the reverse from the
 * widget's geometry, and WriteWindowPlacement stores the result. The monitor list comes from the
 * fixed test layout or is read fresh from the platform on each use. InitWindowRestore sets the key
 * and the defaults, so it comes before reads, writes and SetDefault calls.
 */
#include "app/WindowRestore.h"

#include "platform/Registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace {

// Value names under the key.
const QString ValueLeft = QStringLiteral("WindowLeft");
const QString ValueTop = QStringLiteral("WindowTop");
const QString ValueWidth = QStringLiteral("WindowWidth");
const QString ValueHeight = QStringLiteral("WindowHeight");
const QString ValueState = QStringLiteral("WindowState");
const QString ValueMonitor = QStringLiteral("StartupMonitor");

// Any number maps into [0, 1]; NaN becomes 0.
double Clamp01(double v) {
    // A NaN read from a damaged value must not survive as a position.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, 0.0, 1.0);
}

// A leading edge: negative reads as 0, beyond 1 as far as the extent still fits.
double ClampEdge(double edge, double extent) {
    if (std::isnan(edge) || edge < 0)
        return 0;
    if (edge > 1)
        return 1 - extent;
    return edge;
}

// The pixel interval of one axis: the extent shrunk to the monitor, the start moved inside.
std::pair<int, int> FitAxis(int start, int extent, int monitorExtent) {
    // For a 1920-pixel monitor, start 1700 with extent 400 ends past 1920, so start becomes 1520;
    // an extent wider than the monitor is first cut to the monitor's width.
    extent = std::min(extent, monitorExtent);
    if (start < 0)
        start = 0;
    else if (start + extent > monitorExtent)
        start = monitorExtent - extent;
    return {start, extent};
}

std::int64_t DistanceSquared(const QRect& a, const QRect& b) {
    // QRect's right() and bottom() are inclusive, so a gap is 0 when the rectangles overlap. For
    // bounds (0,0,1920x1080) and a point at (2000,500), dx = 2000 − 1919 = 81 and dy = 0, which
    // gives 6561.
    const std::int64_t dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
    const std::int64_t dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return dx * dx + dy * dy;
}

TWindowStateValue StateOf(const QWidget* form) {
    // Minimized is tested first, so a window that is both minimized and maximized is stored as
    // minimized.
    if (form->isMinimized())
        return wsvMinimized;
    if (form->isMaximized())
        return wsvMaximized;
    return wsvNormal;
}

} // namespace

// Clamping to ±INT_MAX keeps the cast defined. The rounding mode is set to nearest only for this
// call and then restored; nearbyint then maps 2.5 to 2, 3.5 to 4 and NaN to 0.
int RoundHalfEven(double v) {
    if (std::isnan(v))
        return 0;
    constexpr double limit = std::numeric_limits<int>::max();
    v = std::clamp(v, -limit, limit);
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(v);
    std::fesetround(previous);
    return static_cast<int>(rounded);
}

TMonitorLayout TMonitorLayout::FromPlatform() {
    TMonitorLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Indices follow the order of screens(); Primary stays 0 when no listed screen is the primary
    // one.
    for (int i = 0; i < screens.size(); ++i) {
        layout.Bounds.push_back(screens.at(i)->geometry());
        if (screens.at(i) == primary)
            layout.Primary = i;
    }
    return layout;
}

// An out-of-range number falls back to the primary monitor, and then to a fixed 1024×768
// rectangle.
QRect TMonitorLayout::BoundsOf(int monitor) const {
    if (monitor >= 0 && monitor < static_cast<int>(Bounds.size()))
        return Bounds[monitor];
    if (Primary >= 0 && Primary < static_cast<int>(Bounds.size()))
        return Bounds[Primary];
    // No monitor at all (a platform without screens): a plausible desktop.
    return QRect(0, 0, 1024, 768);
}

// The strict < keeps the lowest index on a tie; with no monitors the result is Primary.
int TMonitorLayout::NearestTo(const QRect& rect) const {
    int best = Primary;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    const QRect centre(rect.center(), QSize(1, 1));
    for (int i = 0; i < static_cast<int>(Bounds.size()); ++i) {
        const std::int64_t d = DistanceSquared(Bounds[i], centre);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

TWindowRestore::TWindowRestore() {
    // m_defaults still holds its member initializers here, so Current() starts as all zeros,
    // normal state and monitor 0 until InitWindowRestore and a read.
    ResetWindowPlacement();
}

void TWindowRestore::SetMonitorLayout(const TMonitorLayout& layout) {
    m_fixedLayout = layout;
    m_hasFixedLayout = true;
}

TMonitorLayout TWindowRestore::Monitors() const {
    return m_hasFixedLayout ? m_fixedLayout : TMonitorLayout::FromPlatform();
}

// Of m_current only the monitor changes; the defaults are replaced whole, which discards any
// earlier SetDefault call.
void TWindowRestore::InitWindowRestore(const QString& key) {
    const int primary = Monitors().Primary;
    m_defaults = TWindowPlacementValues{0.3, 0.3, 0.4, 0.5, wsvNormal, primary};
    m_current.Monitor = primary;
    m_key = key;
}

// Pixels become fractions of the default monitor and are centred: 800×600 on 1920×1080 gives width
// 0.4167 and left 0.2917. A size larger than the monitor yields width 1 and left 0 after clamping.
void TWindowRestore::SetDefaultWindowSize(int width, int height) {
    const QRect r = Monitors().BoundsOf(m_defaults.Monitor);
    const double w = static_cast<double>(width) / r.width();
    const double h = static_cast<double>(height) / r.height();
    SetDefaultPlacement((1 - w) / 2, (1 - h) / 2, w, h);
}

void TWindowRestore::SetDefaultPlacement(double left, double top, double width, double height) {
    // Width and height are clamped first because ClampEdge measures against them.
    m_defaults.Width = Clamp01(width);
    m_defaults.Height = Clamp01(height);
    m_defaults.Left = ClampEdge(left, m_defaults.Width);
    m_defaults.Top = ClampEdge(top, m_defaults.Height);
}

void TWindowRestore::ResetWindowPlacement() {
    m_current = m_defaults;
}

void TWindowRestore::RestoreWindow(QWidget* form) {
    ReadCurrent();
    if (form)
        ApplyWindowPlacement(form);
}

void TWindowRestore::ReadCurrent() {
    TRegistry registry(TRegistryRoot::CurrentUser);
    // Without the key every field, the monitor included, goes back to the defaults.
    if (!registry.OpenKeyReadOnly(m_key)) {
        ResetWindowPlacement();
        return;
    }
    // Width and height are read before the edges, which are clamped against them.
    m_current.Width = Clamp01(registry.ReadFloat(ValueWidth).value_or(m_defaults.Width));
    m_current.Height = Clamp01(registry.ReadFloat(ValueHeight).value_or(m_defaults.Height));
    const std::optional<double> left = registry.ReadFloat(ValueLeft);
    m_current.Left = left ? ClampEdge(*left, m_current.Width) : m_defaults.Left;
    const std::optional<double> top = registry.ReadFloat(ValueTop);
    m_current.Top = top ? ClampEdge(*top, m_current.Height) : m_defaults.Top;
    const std::optional<qint32> state = registry.ReadInteger(ValueState);
    // Only the low byte is kept and it is not range-checked; ApplyWindowPlacement maximizes only
    // for 2.
    m_current.State = state ? static_cast<std::uint8_t>(*state & 0xFF) : m_defaults.State;

    const int n = registry.ReadInteger(ValueMonitor).value_or(m_defaults.Monitor);
    // A stored monitor that no longer exists leaves m_current.Monitor as it was.
    if (n >= 0 && n < static_cast<int>(Monitors().Bounds.size()))
        m_current.Monitor = n;
    registry.CloseKey();
}

QRect TWindowRestore::PlacementRect() const {
    const QRect r = Monitors().BoundsOf(m_current.Monitor);
    const int W = r.width();
    const int H = r.height();
    // Fractions are rounded before fitting: on a 1920-wide monitor at x 1920, Left 0.3 and Width
    // 0.4 give x 576 and width 768, so the window's left edge is at 2496.
    const auto [x, w] = FitAxis(RoundHalfEven(W * m_current.Left),
                                RoundHalfEven(W * m_current.Width), W);
    const auto [y, h] = FitAxis(RoundHalfEven(H * m_current.Top),
                                RoundHalfEven(H * m_current.Height), H);
    return QRect(x + r.left(), y + r.top(), w, h);
}

void TWindowRestore::ApplyWindowPlacement(QWidget* form) const {
    const QRect target = PlacementRect();
    // First onto the target monitor, so that the window takes that monitor's properties.
    form->move(Monitors().BoundsOf(m_current.Monitor).topLeft());
    // The window manager must keep the position the program chose.
    form->setAttribute(Qt::WA_Moved, true);
    const Qt::WindowStates normal =
        form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    form->setWindowState(normal);
    form->setGeometry(target);
    // A minimized window comes back as a normal one.
    if (m_current.State == wsvMaximized)
        form->setWindowState(normal | Qt::WindowMaximized);
}

void TWindowRestore::CaptureWindowPlacement(const QWidget* form) {
    const TMonitorLayout monitors = Monitors();
    const TWindowStateValue state = StateOf(form);
    QRect rect = form->geometry();
    // For a maximized or minimized window its normal geometry is stored, so the saved rectangle is
    // the one it returns to rather than the whole monitor.
    if (state != wsvNormal && form->normalGeometry().isValid())
        rect = form->normalGeometry();
    // The monitor is the one containing the rectangle's centre, or the nearest one; offsets are
    // taken from its full bounds, not its work area.
    const int monitor = monitors.NearestTo(rect);
    const QRect r = monitors.BoundsOf(monitor);
    const double W = r.width();
    const double H = r.height();
    m_current.Left = Clamp01((rect.left() - r.left()) / W);
    m_current.Top = Clamp01((rect.top() - r.top()) / H);
    m_current.Width = Clamp01(rect.width() / W);
    m_current.Height = Clamp01(rect.height() / H);
    m_current.Monitor = monitor;
    m_current.State = state;
}

bool TWindowRestore::WriteWindowPlacement() const {
    TRegistry registry(TRegistryRoot::CurrentUser);
    if (!registry.OpenKey(m_key, true))
        return false;
    // The && chain stops at the first failed write, leaving the later values unwritten; the key is
    // closed either way.
    const bool written = registry.WriteFloat(ValueLeft, m_current.Left) &&
                         registry.WriteFloat(ValueTop, m_current.Top) &&
                         registry.WriteFloat(ValueWidth, m_current.Width) &&
                         registry.WriteFloat(ValueHeight, m_current.Height) &&
                         registry.WriteInteger(ValueState, m_current.State) &&
                         registry.WriteInteger(ValueMonitor, m_current.Monitor);
    registry.CloseKey();
    return written;
}

bool TWindowRestore::SaveWindow(const QWidget* form) {
    CaptureWindowPlacement(form);
    return WriteWindowPlacement();
}
