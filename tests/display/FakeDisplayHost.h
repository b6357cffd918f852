/*
 * Implements the host interface that display boxes call back into, with fixed answers a test can
 * inspect. The diagram area is a 1200 x 900 widget with a 9 point font, each element type has its
 * own colour, and there are three solid 16 x 16 object images plus the texts object the boxes
 * read. Mouse-down and destroy calls are recorded in public vectors. Every member is public, so a
 * test can change texts, colours or style between polls and then compare what a box shows against
 * GetColor or ImageColor.
 */
#pragma once

#include "display/BaseDisplay.h"
#include "display/DisplayHost.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <ostream>
#include <vector>

// Lets gtest print a QString as quoted text in failure messages instead of as raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A stand-in for the main window: a plain diagram area, a colour table with a distinct colour
// per element, coloured 16 x 16 object images, and a record of what the boxes reported.
class TFakeDisplayHost : public IDisplayHost {
public:
    explicit TFakeDisplayHost(TUIStyle style = uisModern) : m_style(style) {
        m_area.resize(1200, 900);
        QFont font = m_area.font();
        font.setPointSize(9);
        m_area.setFont(font);
        for (int i = 0; i < ElementTypeCount; ++i)
            m_colors[i] = RGB(10 * i + 5, 255 - 10 * i, 100 + i);
        for (int i = 0; i < 3; ++i) {
            QPixmap image(16, 16);
            image.fill(QColor::fromRgb(ImageColor(i)));
            m_images.push_back(image);
        }
    }

    // Image 1, for example, is filled with (200, 40, 30).
    static QRgb ImageColor(int index) { return qRgb(200, 40 * index, 30); }
    static QColor Q(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

    TColor GetColor(TElementType element) const override { return m_colors[element]; }
    TUIStyle UIStyle() const override { return m_style; }
    QPixmap ObjectImage(int index) const override {
        // Any index outside the three images built in the constructor, such as -1 or 3, gives a
        // null pixmap.
        return index >= 0 && index < static_cast<int>(m_images.size()) ? m_images[index]
                                                                       : QPixmap();
    }
    QSize ObjectImageSize() const override { return QSize(16, 16); }
    const TDisplayTexts& DisplayTexts() const override { return m_texts; }
    // The interface method is const but hands out a mutable widget, hence the cast.
    QWidget* DiagramArea() const override { return const_cast<QWidget*>(&m_area); }
    void OnDisplayMouseDown(TBaseDisplay* box, QMouseEvent*) override { m_pressed.push_back(box); }
    // The box is recorded before the optional m_onDestroy hook runs, so a hook that reads
    // m_destroyed already sees it.
    void OnDestroyShape(TBaseDisplay* box) override {
        m_destroyed.push_back(box);
        if (m_onDestroy)
            m_onDestroy(box);
    }

    void SetStyle(TUIStyle style) { m_style = style; }
    void SetColor(TElementType element, TColor color) { m_colors[element] = color; }

    QWidget m_area;
    TUIStyle m_style;
    std::array<TColor, ElementTypeCount> m_colors{};
    std::vector<QPixmap> m_images;
    TDisplayTexts m_texts;
    std::vector<TBaseDisplay*> m_pressed;
    std::vector<TBaseDisplay*> m_destroyed;
    std::function<void(TBaseDisplay*)> m_onDestroy;
};
