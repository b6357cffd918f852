#pragma once

// Remembers where one window was: its rectangle as fractions of the monitor it was on, its
// state (normal, minimized, maximized) and that monitor's number, in a key of the current
// user's registry. Fractions keep a placement meaningful after the resolution changed; a
// monitor that is gone falls back to the primary one.
//
// Values under the key: "WindowLeft", "WindowTop", "WindowWidth", "WindowHeight" (8-byte
// little-endian doubles), "WindowState" (0 normal, 1 minimized, 2 maximized) and
// "StartupMonitor" (the monitor's number in the platform's order, from 0).

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

enum TWindowStateValue : std::uint8_t { wsvNormal = 0, wsvMinimized = 1, wsvMaximized = 2 };

struct TWindowPlacementValues {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    std::uint8_t State = wsvNormal;
    int Monitor = 0; // the monitor's number in the platform's order
};

// The monitors as the platform lists them: full bounds (not the work area) in platform order,
// and which one is primary.
struct TMonitorLayout {
    std::vector<QRect> Bounds;
    int Primary = 0;

    // QGuiApplication::screens() and primaryScreen().
    static TMonitorLayout FromPlatform();
    QRect BoundsOf(int monitor) const;
    // The monitor whose bounds are nearest to the rectangle (containing its centre, else the
    // smallest distance to it).
    int NearestTo(const QRect& rect) const;
};

// v rounded to the nearest integer, a half to the even neighbour.
int RoundHalfEven(double v);

class TWindowRestore {
public:
    // Built-in defaults: Left 0.3, Top 0.3, Width 0.4, Height 0.5, normal, primary monitor.
    TWindowRestore();

    // Tests give a fixed monitor layout; without one the platform's current layout is used.
    void SetMonitorLayout(const TMonitorLayout& layout);

    void InitWindowRestore(const QString& key);
    void SetDefaultWindowSize(int width, int height);
    void SetDefaultPlacement(double left, double top, double width, double height);

    // Reads the placement, then applies it when a form is given.
    void RestoreWindow(QWidget* form);
    void ApplyWindowPlacement(QWidget* form) const;
    void CaptureWindowPlacement(const QWidget* form);
    // False when the key cannot be opened or a value cannot be written.
    bool WriteWindowPlacement() const;
    bool SaveWindow(const QWidget* form);
    void ResetWindowPlacement();

    // Where ApplyWindowPlacement puts a normal window: pixels, inside the monitor.
    QRect PlacementRect() const;

    const TWindowPlacementValues& Current() const { return m_current; }
    const TWindowPlacementValues& Defaults() const { return m_defaults; }
    QString Key() const { return m_key; }

private:
    TMonitorLayout Monitors() const;
    void ReadCurrent();

    QString m_key;
    TWindowPlacementValues m_current;
    TWindowPlacementValues m_defaults;
    TMonitorLayout m_fixedLayout;
    bool m_hasFixedLayout = false;
};
