#pragma once

// A lightweight control that paints a filled geometric shape with an outline:
// rectangle, square, rounded rectangle, rounded square, ellipse or circle. The
// fill is the control's colour or a two-colour gradient; the outline is drawn
// with the control's own pen. Painting is aliased so every pixel is exact.

#include <cstdint>
#include <memory>

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "controls/KestColor.h"
#include "controls/KestGradient.h"
#include "controls/KestPen.h"

class QPainter;

enum TShapeType : std::uint8_t {
    stRectangle = 0,
    stSquare = 1,
    stRoundRect = 2,
    stRoundSquare = 3,
    stEllipse = 4,
    stCircle = 5
};

class TKestShape : public QWidget {
    Q_OBJECT

public:
    // Where Paint puts things for a given size, shape, pen width and radius.
    struct TShapeGeometry {
        QRect bounds;       // the rectangle R: fill area and outline path
        int cornerDiameter; // D for the rounded shapes, 0 for the others
    };
    static TShapeGeometry ComputeGeometry(TShapeType shape, int width, int height, int penWidth,
                                          int roundRectRadius);

    explicit TKestShape(QWidget* parent = nullptr);
    ~TKestShape() override;

    TShapeType Shape() const { return m_shape; }
    void SetShape(TShapeType shape);

    bool Gradient() const { return m_fGradient; }
    void SetGradient(bool gradient);

    // End colour of the gradient fill.
    TColor ColorGradient() const { return m_clGradient; }
    void SetColorGradient(TColor color);

    // Direction of the colour run: goVertical runs top to bottom, goHorizontal left to right.
    TGradientOrientation GradientOrientation() const { return m_GradientOrientation; }
    void SetGradientOrientation(TGradientOrientation orientation);

    // Corner radius of the rounded shapes; 0 or less picks a quarter of the side.
    int RoundRectRadius() const { return m_nRoundRectRadius; }
    void SetRoundRectRadius(int radius);

    // The outline pen. Changing it repaints the shape.
    TKestPen* Pen() const { return m_pen.get(); }
    void SetPen(const TKestPen& pen);

    // The fill colour (and gradient start colour). Setting it clears ParentColor.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);

    // While on, the shape fills with its parent's background colour instead of Color.
    bool ParentColor() const { return m_fParentColor; }
    void SetParentColor(bool parentColor);

    // The colour the fill starts with, taking ParentColor into account.
    TColor EffectiveColor() const;

    // Paints the shape with the control's top-left corner as origin.
    void Paint(QPainter& painter);

public slots:
    // Requests a repaint; the pen's change handler.
    void StyleChanged();

signals:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void MouseMove(Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void FillArea(QPainter& painter, const QRect& area);
    void DrawRectangleOutline(QPainter& painter, const QRect& outline);
    void PaintRounded(QPainter& painter, const TShapeGeometry& geometry);
    void PaintEllipse(QPainter& painter, const TShapeGeometry& geometry);
    QColor PenColor() const;

    std::unique_ptr<TKestPen> m_pen;
    TShapeType m_shape = stRectangle;
    bool m_fGradient = false;
    TColor m_clGradient = clMedGray;
    TGradientOrientation m_GradientOrientation = goVertical;
    int m_nRoundRectRadius = 0;
    TColor m_color = clWindow;
    bool m_fParentColor = true;
};
