#pragma once

// A text label that can light up while the mouse is over it: it takes the hot
// font colour and, optionally, underlines its text.

#include <QLabel>

#include "controls/KestColor.h"

class TKestLabel : public QLabel {
    Q_OBJECT

public:
    explicit TKestLabel(QWidget* parent = nullptr);
    explicit TKestLabel(const QString& text, QWidget* parent = nullptr);

    TColor HotFontColor() const { return m_clHotFontColor; }
    void SetHotFontColor(TColor color) { m_clHotFontColor = color; }

    bool HotTrack() const { return m_fHotTrack; }
    void SetHotTrack(bool hotTrack) { m_fHotTrack = hotTrack; }

    bool HotUnderline() const { return m_fHotUnderline; }
    void SetHotUnderline(bool hotUnderline) { m_fHotUnderline = hotUnderline; }

    // The text colour; system colours follow the palette.
    TColor FontColor() const { return m_clFontColor; }
    void SetFontColor(TColor color);

signals:
    void MouseEnter();
    void MouseLeave();
    // A left-button click released over the label.
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyFontColor();
    void SetUnderline(bool underline);

    TColor m_clHotFontColor = clWindowText;
    TColor m_clOrigFontColor = clWindowText;
    bool m_fHotTrack = false;
    bool m_fHotUnderline = true;
    TColor m_clFontColor = clWindowText;
    bool m_fPressed = false;
    bool m_fApplyingColor = false;
};
