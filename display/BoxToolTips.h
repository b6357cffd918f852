#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class IDisplayHost;
class QWidget;
class TBaseDisplay;

// The tooltips of the diagram: hovering a box, its icon or one of its labels shows the box's
// name in full and the values of every view that has any, not only the current one, so that
// an elided label and the other views can be read without switching.
class TBoxToolTips : public QObject {
public:
    // Watches the diagram area for tooltip requests; lives as long as the area.
    TBoxToolTips(IDisplayHost& host, QWidget* area);

    // The tooltip of `box` as rich text, read afresh.
    static QString ToolTipText(TBaseDisplay& box, const IDisplayHost& host);
    // The box a widget of the diagram area belongs to: the box itself, or the box of an icon
    // or label; none for anything else.
    static TBaseDisplay* BoxOfPart(QWidget* part);

    // Rewrites the tooltip shown for a box with the box's current values, after a poll, so a
    // value that changes (a bus error counted) shows while the pointer rests on the box.
    void RefreshShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(TBaseDisplay* box, const QPoint& globalPos);

    IDisplayHost& m_host;
    QWidget* m_area;
    QPointer<TBaseDisplay> m_shownBox;
    QPoint m_shownAt;
    QString m_shownText;
};
