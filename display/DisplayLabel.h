#pragma once

#include "controls/KestColor.h"

#include <QString>
#include <QWidget>

class IDisplayHost;
class TBaseDisplay;

// A text line of a diagram box: transparent, cut with an ellipsis at its end when it does
// not fit, "&" shown as an ordinary character. A mouse press on it reaches the host with
// the box it belongs to.
class TDisplayLabel : public QWidget {
public:
    TDisplayLabel(QWidget* parent, const QRect& bounds, bool wordWrap);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    bool WordWrap() const { return m_wordWrap; }
    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor color);

    // The text as painted: elided to the label's width unless the label wraps.
    QString ShownText() const;

    void SetOwnerBox(IDisplayHost* host, TBaseDisplay* box);
    TBaseDisplay* OwnerBox() const { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_caption = QStringLiteral("Label");
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_wordWrap;
    TColor m_fontColor = clBlack;
    IDisplayHost* m_host = nullptr;
    TBaseDisplay* m_box = nullptr;
};
