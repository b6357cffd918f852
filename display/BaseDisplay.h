#pragma once

#include "controls/KestShape.h"
#include "display/DisplayTypes.h"

#include <QPointer>
#include <QString>

#include <array>
#include <vector>

class IDisplayHost;
class TDisplayImage;
class TDisplayLabel;

// The common box of the diagram: a framed rectangle with an icon, a name line and up to six
// rows, each a parameter name and its value. The rectangle, icon and labels are separate
// children of the diagram area in its coordinates; the icon and labels lie on top of the
// rectangle. A press on any of them reaches the host with this box.
//
// Destruction order: the host hears OnDestroyShape first (every destructor in the hierarchy
// calls NotifyHostOfDestruction before freeing anything, the first one wins), then derived
// boxes free their connectors, then this class frees rows 1..6, the name label and the icon.
// One row of a box: a parameter name and its value.
struct TInfoRow {
    QString Param;
    QString Value;
    bool Marked = false; // a value worth a look (a bus error that happened)
};
using TInfoRows = std::vector<TInfoRow>;
// Values a view has beside its rows, under a heading of their own.
struct TInfoSection {
    QString Heading;
    TInfoRows Rows;
};

class TBaseDisplay : public TKestShape {
public:
    static constexpr int RowCount = 6;

    TBaseDisplay(IDisplayHost& host, int top, int left, int height, int width, TDisplayStyle style);
    ~TBaseDisplay() override;

    virtual void SetConnectorSelected(bool value);
    virtual void ShowInfo(TDisplaymode dm);

    // Sets one row (1..6) and redraws the captions of all rows; any other index stores
    // nothing but still redraws.
    void WriteInfo(int paramIndex, const QString& param, const QString& value);
    void ClearInfo(int paramIndex);

    void Select();
    void Unselect();
    bool IsSelected() const { return m_selected; }

    // The rows the box has for view `dm`, read afresh without changing what it shows;
    // none for a view the box shows nothing in.
    virtual TInfoRows ViewRows(TDisplaymode dm);
    // What view `dm` has beyond its six rows, read afresh; the tooltip and the accessible
    // description carry it, so the rows keep their layout. None by default.
    virtual std::vector<TInfoSection> DetailSections(TDisplaymode dm);
    // One line saying what the box is and how it stands, for screen readers.
    virtual QString Summary();
    // The rows the box shows now, without the empty ones.
    TInfoRows ShownRows() const;
    // What the current view had beyond those rows at the last refresh (see DetailSections).
    const std::vector<TInfoSection>& ShownSections() const { return m_shownSections; }
    // The box's name in full, however much of it its label shows.
    QString FullName() const;

    // A new label of the diagram area: caption "Label", black, cut with an ellipsis, left
    // aligned, transparent; the font is the diagram area's.
    static TDisplayLabel* CreateLabel(QWidget* area, int left, int top, int width, int height,
                                      bool wordWrap = false);

    IDisplayHost& Host() const { return m_host; }
    TDisplayStyle DisplayStyle() const { return m_style; }
    TDisplayImage* Image() const;
    TDisplayLabel* NameLabel() const;
    // Labels of row 1..6; null where the box has no such row.
    TDisplayLabel* ParamLabel(int row) const;
    TDisplayLabel* ValueLabel(int row) const;
    QString Param(int row) const;
    QString Value(int row) const;

protected:
    // Tells the host this box is going; only the first call per box does anything.
    void NotifyHostOfDestruction();
    // Appends a parameter/value row below the last one (hardware boxes have six).
    void AddInfoRow();
    void WireMouseDown(QWidget* part);
    // Writes `rows` into rows 1.. and clears every further row the box has.
    void WriteRows(const TInfoRows& rows);
    void WriteSections(std::vector<TInfoSection> sections) { m_shownSections = std::move(sections); }

    void mousePressEvent(QMouseEvent* event) override;

    TDisplaymode m_OldDisplayMode = dmNone;

private:
    void CreateBoxRows();
    void CreateNetRow();
    void RefreshCaptions();
    void RefreshNetCaption();
    QWidget* Area() const;

    IDisplayHost& m_host;
    TDisplayStyle m_style;
    bool m_destroyNotified = false;
    bool m_selected = false;

    QPointer<TDisplayImage> m_image;
    QPointer<TDisplayLabel> m_nameLabel;
    std::array<QPointer<TDisplayLabel>, RowCount> m_ParamLabel;
    std::array<QPointer<TDisplayLabel>, RowCount> m_ValueLabel;
    std::array<QString, RowCount> m_strParam;
    std::array<QString, RowCount> m_strValue;
    std::vector<TInfoSection> m_shownSections;
    bool m_captionsShown = false; // the labels show m_strParam and m_strValue
};
