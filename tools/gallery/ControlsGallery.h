#pragma once

// A window that shows the custom controls side by side, for the documentation's pictures and
// for looking at a change: the tab set in each of its six styles (four tabs, the second one
// selected, the last one too long for its place) and the button's looks (plain default, flat
// with hot-tracking, round with a gradient, picture on the left, caption with a description).
// Everything is laid out for 96 dpi and scaled to the screen's density.

#include <QWidget>

class TKestImageList;

class TControlsGallery : public QWidget {
    Q_OBJECT
public:
    explicit TControlsGallery(int APixelsPerInch, QWidget* AParent = nullptr);

private:
    int Scaled(int APixels) const;
    void AddTabStrips();
    void AddButtons(int ATop);

    int m_pixelsPerInch;
    TKestImageList* m_images;
};
