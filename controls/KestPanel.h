#pragma once

// A container panel with a caption, a choice of border look, a choice of
// background (plain colour, themed, gradient or bitmap) and a coloured
// one-pixel border. Without platform themes the themed choices paint like the
// plain ones.

#include <cstdint>

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "controls/KestColor.h"
#include "controls/KestGradient.h"

class QPainter;

enum TKestViewStyle : std::uint8_t { vsStandard = 0, vsNET = 1, vsXP = 2 };
enum TBackgroundMode : std::uint8_t { bmStandard = 0, bmThemed = 1, bmGradient = 2, bmBitmap = 3 };
enum TBitmapAlignment : std::uint8_t { baTile = 0, baCenter = 1, baStretch = 2 };
enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

class TKestPanel : public QWidget {
    Q_OBJECT

public:
    explicit TKestPanel(QWidget* parent = nullptr);
    ~TKestPanel() override;

    // --- border look and background -------------------------------------
    TKestViewStyle ViewStyle() const { return m_ViewStyle; }
    void SetViewStyle(TKestViewStyle style);

    // Colour of the one-pixel border of vsNET.
    TColor BorderColor() const { return m_clBorderColor; }
    void SetBorderColor(TColor color);

    TBackgroundMode BackgroundMode() const { return m_BackgroundMode; }
    void SetBackgroundMode(TBackgroundMode mode);

    // End colour, direction of the colour run and curve for bmGradient.
    TColor ColorGradient() const { return m_clGradient; }
    void SetColorGradient(TColor color);
    TGradientOrientation GradientOrientation() const { return m_GradientOrientation; }
    void SetGradientOrientation(TGradientOrientation orientation);
    TGradientType GradientType() const { return m_GradientType; }
    void SetGradientType(TGradientType type);

    // Picture for bmBitmap; the panel keeps its own copy.
    const QPixmap& Bitmap() const { return m_bitmap; }
    void SetBitmap(const QPixmap& bitmap);
    TBitmapAlignment BitmapAlignment() const { return m_BitmapAlignment; }
    void SetBitmapAlignment(TBitmapAlignment alignment);

    // In vsXP, draw the border as a themed list view's; without themes it has no visible effect.
    bool BorderInListViewStyle() const { return m_borderInListViewStyle; }
    void SetBorderInListViewStyle(bool listViewStyle);

    // --- the inherited panel properties ---------------------------------
    QString Caption() const { return m_strCaption; }
    void SetCaption(const QString& caption);

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);

    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut bevel);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut bevel);
    int BevelWidth() const { return m_nBevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return m_nBorderWidth; }
    void SetBorderWidth(int width);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);

    // Fill colour; setting it clears ParentColor.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // While on, the panel takes its colour from its parent's background.
    bool ParentColor() const { return m_fParentColor; }
    void SetParentColor(bool parentColor);
    TColor EffectiveColor() const;

    // Colour of the caption text.
    TColor FontColor() const { return m_clFontColor; }
    void SetFontColor(TColor color);

    // With visual styles the panel could show its parent's background; without
    // them the background is always erased with Color.
    bool ParentBackground() const { return m_fParentBackground; }
    void SetParentBackground(bool parentBackground);

    // The copy of the parent's colour taken when the panel got its parent.
    TColor ParentColorCopy() const { return m_clParentColor; }

    // The client rectangle: the panel minus its non-client border, never inverted.
    QRect ClientRect() const;

    // Paints bevels, background and caption in client coordinates (origin at
    // the client area's top-left corner).
    void Paint(QPainter& painter);

    // The platform's 3-D frame: `width` rings, top and left edges in `topColor`,
    // right and bottom edges (on the last column and row) in `bottomColor`;
    // `rect` shrinks by one pixel per ring.
    static void Frame3D(QPainter& painter, QRect& rect, const QColor& topColor,
                        const QColor& bottomColor, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateNonClientArea();
    int NonClientWidth() const;
    void PaintNonClient(QPainter& painter);
    void EraseBackground(QPainter& painter);
    void PaintBackground(QPainter& painter, const QRect& area);
    void PaintBitmap(QPainter& painter, const QRect& area);
    void PaintCaption(QPainter& painter, QRect area);
    void PaintBevel(QPainter& painter, QRect& area, TBevelCut bevel);
    void RepaintIf(bool condition);
    QColor Resolve(TColor color) const;
    TColor FillRgb() const;

    QRect m_WindowRect;
    TKestViewStyle m_ViewStyle = vsStandard;
    TColor m_clBorderColor = clBtnShadow;
    TColor m_clParentColor = clBtnFace;
    TBackgroundMode m_BackgroundMode = bmStandard;
    TColor m_clGradient = clBlack;
    TGradientOrientation m_GradientOrientation = goVertical;
    TGradientType m_GradientType = gtLinear;
    QPixmap m_bitmap;
    TBitmapAlignment m_BitmapAlignment = baTile;
    bool m_borderInListViewStyle = false;

    QString m_strCaption;
    TAlignment m_alignment = taCenter;
    TBevelCut m_bevelInner = bvNone;
    TBevelCut m_bevelOuter = bvRaised;
    int m_nBevelWidth = 1;
    int m_nBorderWidth = 0;
    TBorderStyle m_borderStyle = bsNone;
    TColor m_color = clBtnFace;
    bool m_fParentColor = false;
    TColor m_clFontColor = clWindowText;
    bool m_fParentBackground = true;
};
