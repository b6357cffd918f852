#pragma once

// A horizontal strip of document tabs: each tab shows an optional image and a
// text, one tab is selected, the tab under the mouse is highlighted, tabs can
// be reordered by dragging, and tabs that do not fit are hidden and brought to
// the front when selected. Six looks are built in: two classic ones (slanted
// tabs standing on a line) and four strip styles (flat tabs on a coloured
// strip).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include "controls/KestColor.h"
#include "controls/KestImageList.h"
#include "controls/KestMDITabs.h"

class QPainter;

enum TKestStyle : std::uint8_t {
    stNone = 0,
    stVS2008 = 1,
    stVS2010 = 2,
    stVS2012 = 3,
    stLight = 4,
    stDark = 5
};

enum TTabState : std::uint8_t { tsNormal, tsHot, tsSelected };

// A tab font and the colour its text is drawn in.
struct TTabFont {
    QFont font;
    TColor color;
};

class TKestMDITabSet : public QWidget {
    Q_OBJECT

public:
    // Left, top, right, bottom; right and bottom exclusive.
    struct TTabRect {
        int Left, Top, Right, Bottom;
        bool operator==(const TTabRect&) const = default;
    };

    // Dragging picks the neighbour whose centre is nearer than this, in pixels at any density.
    static constexpr int DragTolerance = 10;
    static constexpr int MinTabWidth = 15;

    explicit TKestMDITabSet(QWidget* parent = nullptr);
    ~TKestMDITabSet() override;

    TKestMDITabs& Tabs() { return *m_tabs; }
    const TKestMDITabs& Tabs() const { return *m_tabs; }
    // Copies the given tabs and selects the first.
    void SetTabs(const TKestMDITabs& tabs);

    TKestImageList* Images() const { return m_images; }
    void SetImages(TKestImageList* images);

    // Selected tab; -1 for none. Selecting a tab that is hidden beyond the right end moves it to
    // the front. Outside -1 .. count - 1: std::out_of_range "Tab index out of bounds".
    int TabIndex() const { return m_nTabIndex; }
    void SetTabIndex(int value);
    // The same without announcing the selection.
    void SetTabIndexNoEvent(int value);
    void SelectNext();
    void SelectPrevious();
    TKestMDITab* SelectedTab() const;
    TKestMDITab* TabAtPos(QPoint point) const;
    // Hit test among the visible tabs; with tolerance >= 0 the answer is the tab whose centre
    // is nearest to the point's x, closer than the tolerance. -1 for none.
    int HitTest(QPoint point, int tolerance) const;

    TKestStyle Style() const { return m_style; }
    void SetStyle(TKestStyle style);

    // Left colour of the background; setting it clears ParentColor.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool ParentColor() const { return m_fParentColor; }
    void SetParentColor(bool parentColor);
    TColor EffectiveColor() const;
    // Right colour of the background.
    TColor ColorGradient() const { return m_ColorGradient; }
    void SetColorGradient(TColor color);
    // Off: the strip paints its own background; on: the parent's shows through.
    bool ParentBackground() const { return m_fParentBackground; }
    void SetParentBackground(bool parentBackground);

    int StartMargin() const { return m_nStartMargin; }
    void SetStartMargin(int margin);
    int EndMargin() const { return m_nEndMargin; }
    void SetEndMargin(int margin);
    int TabHeight() const { return m_nTabHeight; }
    void SetTabHeight(int height);
    int BaselineHeight() const { return m_nBaselineHeight; }
    bool AllowTabDragging() const { return m_fAllowTabDragging; }
    void SetAllowTabDragging(bool allow) { m_fAllowTabDragging = allow; }

    // Tabs that fitted at the last paint.
    int VisibleTabs() const { return m_nVisibleTabs; }
    int HotTabIndex() const { return m_nHotTabIndex; }

    // The tab rectangles, recomputed first when something changed their sizes.
    const std::vector<TTabRect>& TabRects();
    int TabWidth(int index);
    // Space around images and texts: 8 pixels at 96 dpi in the strip styles, 4 in the classic.
    int Spacing() const;
    bool IsStripStyle() const { return m_style >= stVS2010; }

    virtual TTabFont GetTabFont(TTabState state);
    virtual TColor GetTabFontColor(TTabState state);
    TTabState StateOf(int index) const;

    int PixelsPerInch() const { return m_nPixelsPerInch; }
    // A change of pixel density by M / D: margins, tab height, fonts sized in pixels and the
    // baseline follow. Fonts sized in points already follow the screen's density.
    void ChangeScale(int M, int D);

    // Called by the tabs and their collection.
    void TabContentChanged();
    void TabsChanged();
    void CountAddedTab() { ++m_nVisibleTabs; }

signals:
    // The tabs or the number of visible tabs changed.
    void Changed();
    // The selection changed.
    void Selected();
    // The tab under the mouse changed; nullptr when there is none.
    void MouseOverTab(TKestMDITab* ATab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Posted to itself when a paint changed the number of visible tabs.
    static QEvent::Type VisibleTabsChangedEventType();
    void Recalc();
    void MarkForRecalc() { m_fNeedRecalc = true; }
    void SelectIndex(int value);
    void ApplyStyleSettings();
    int Scaled(int pixelsAt96) const;
    bool IsValidImage(int index) const;
    void SetMouseOverIndex(int index);

    void PaintBackground(QPainter& painter);
    void PaintBaseline(QPainter& painter);
    void DrawClassicTab(QPainter& painter, int index, TTabState state);
    void DrawVS2010Tab(QPainter& painter, int index, TTabState state);
    void DrawFlatTab(QPainter& painter, int index, TTabState state);
    void DrawSeparator(QPainter& painter, int index, TColor color);
    void DrawTabContent(QPainter& painter, int index, TTabState state, TTabRect c);

    std::unique_ptr<TKestMDITabs> m_tabs;
    QPointer<TKestImageList> m_images;
    int m_nTabIndex = 0;
    std::optional<TTabFont> m_fontInactiveTab;
    std::optional<TTabFont> m_fontHotTab;
    std::optional<TTabFont> m_fontActiveTab;
    std::vector<TTabRect> m_TabsRects;
    bool m_fNeedRecalc = true;
    int m_nTabHeight = 23;
    int m_nStartMargin = 5;
    int m_nEndMargin = 5;
    int m_nBaselineHeight = 0;
    int m_nPressedTabIndex = -1;
    int m_nHotTabIndex = -1;
    int m_nMouseOverTabIndex = -1;
    int m_nOldTabID = 0;
    TColor m_ColorGradient = clBtnFace;
    int m_nVisibleTabs = 0;
    TKestStyle m_style = stNone;
    bool m_fAllowTabDragging = true;

    TColor m_color = clWindow;
    bool m_fParentColor = true;
    bool m_fParentBackground = true;
    bool m_fSuppressSelect = false;
    int m_nPixelsPerInch = 96;
};
