/*
 * A tab strip widget over a TKestMDITabs collection. Tab rectangles are cached in m_TabsRects and
 * rebuilt by TabRects() while m_fNeedRecalc is set. Fonts for non-control states are cached per
 * state. Style presets supply the background colours and a baseline scaled by m_nPixelsPerInch. A
 * left press selects a tab without emitting Selected; the release emits it only if the selected
 * tab's ID changed, and moving in between drags the pressed tab to a new position.
 */
#include "controls/KestMDITabSet.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>

namespace {

// baselineAt96 is in pixels at 96 pixels per inch and goes through Scaled(). Example: 4 at 144 ppi
// becomes MulDiv(4, 144, 96) = 6.
struct TStyleSettings {
    TColor color;
    TColor colorGradient;
    int baselineAt96;
};

TStyleSettings SettingsOf(TKestStyle style) {
    switch (style) {
    case stVS2008:
        return {HexColor(0xE9ECFA), HexColor(0xF4F7FC), 0};
    case stVS2010:
        return {HexColor(0x2B3B58), HexColor(0x2B3B58), 4};
    case stVS2012:
        return {HexColor(0x2B3B58), HexColor(0x2B3B58), 3};
    case stLight:
        return {HexColor(0xE7EFF5), HexColor(0xE7EFF5), 3};
    case stDark:
        return {HexColor(0x36414A), HexColor(0x36414A), 3};
    case stNone:
        break;
    }
    // stNone and any unlisted style use the window system colour and no baseline.
    return {clWindow, clWindow, 0};
}

// Which font a state uses in a style, and in what colour.
enum TFontChoice { fcControl, fcInactive, fcHot, fcActive };
struct TFontRule {
    TFontChoice choice;
    TColor color;
};

// The classic styles draw normal and hot tabs in the control's own font. For fcControl the colour
// given here is unused, because GetTabFont takes WindowText from the palette instead.
TFontRule FontRule(TKestStyle style, TTabState state) {
    const bool classic = style == stNone || style == stVS2008;
    switch (state) {
    case tsNormal:
        if (classic || style == stLight)
            return {fcControl, 0};
        return {fcInactive, clWhite};
    case tsHot:
        if (classic)
            return {fcControl, 0};
        return {fcHot, clWhite};
    case tsSelected:
        return {fcActive, style == stLight || style == stDark ? clWhite : clBlack};
    }
    return {fcControl, 0};
}

} // namespace

QEvent::Type TKestMDITabSet::VisibleTabsChangedEventType() {
    // The event type is registered once, on first call, and the same value is returned afterwards.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TKestMDITabSet::TKestMDITabSet(QWidget* parent) : QWidget(parent) {
    resize(width(), 28);
    m_tabs = std::make_unique<TKestMDITabs>(this);
    // Mouse tracking delivers move events without a button held, which hot tracking and
    // MouseOverTab need.
    setMouseTracking(true);
    ApplyStyleSettings();
}

TKestMDITabSet::~TKestMDITabSet() {
    // The tabs go first: nothing they notify may outlive them.
    m_tabs.reset();
}

int TKestMDITabSet::Scaled(int pixelsAt96) const {
    // Example: at 120 ppi, 8 becomes MulDiv(8, 120, 96) = 10.
    return MulDiv(pixelsAt96, m_nPixelsPerInch, 96);
}

int TKestMDITabSet::Spacing() const {
    return Scaled(IsStripStyle() ? 8 : 4);
}

bool TKestMDITabSet::IsValidImage(int index) const {
    return m_images && m_images->IsValidIndex(index);
}

// --- properties --------------------------------------------------------------------------------

void TKestMDITabSet::SetTabs(const TKestMDITabs& tabs) {
    m_tabs->Assign(tabs);
    // Assigning a collection resets the selection to its first tab, or to -1 when it is empty.
    m_nTabIndex = m_tabs->Count() > 0 ? 0 : -1;
    MarkForRecalc();
    update();
}

void TKestMDITabSet::SetImages(TKestImageList* images) {
    if (images == m_images)
        return;
    // Disconnecting every connection from the old list stops its signals from reaching this
    // widget.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = images;
    if (images != nullptr) {
        connect(images, &TKestImageList::Changed, this, [this] {
            MarkForRecalc();
            update();
        });
        // The guarded pointer forgets a destroyed list; the tabs are then drawn without images.
        connect(images, &QObject::destroyed, this, [this] {
            MarkForRecalc();
            update();
        });
    }
    MarkForRecalc();
    update();
}

void TKestMDITabSet::ApplyStyleSettings() {
    const TStyleSettings s = SettingsOf(m_style);
    // With stNone the widget follows its parent and leaves m_color untouched. The gradient colour
    // is a copy of the effective colour at this moment and does not follow later changes.
    if (m_style == stNone) {
        m_fParentColor = true;
        m_ColorGradient = EffectiveColor();
    } else {
        m_color = s.color;
        m_fParentColor = false;
        m_ColorGradient = s.colorGradient;
    }
    m_nBaselineHeight = Scaled(s.baselineAt96);
}

void TKestMDITabSet::SetStyle(TKestStyle style) {
    if (style == m_style)
        return;
    m_style = style;
    ApplyStyleSettings();
    MarkForRecalc();
    // The selected and normal fonts differ per style; the hot font is the same in all.
    m_fontActiveTab.reset();
    m_fontInactiveTab.reset();
    update();
}

void TKestMDITabSet::SetColor(TColor color) {
    // An explicit colour always turns off following the parent.
    m_color = color;
    m_fParentColor = false;
    update();
}

void TKestMDITabSet::SetParentColor(bool parentColor) {
    if (parentColor == m_fParentColor)
        return;
    m_fParentColor = parentColor;
    update();
}

// Returns the parent's background-role colour while following the parent; without a parent it
// falls back to m_color.
TColor TKestMDITabSet::EffectiveColor() const {
    const QWidget* parent = parentWidget();
    if (m_fParentColor && parent != nullptr)
        return FromQColor(parent->palette().color(parent->backgroundRole()));
    return m_color;
}

void TKestMDITabSet::SetColorGradient(TColor color) {
    m_ColorGradient = color;
    update();
}

void TKestMDITabSet::SetParentBackground(bool parentBackground) {
    if (parentBackground == m_fParentBackground)
        return;
    m_fParentBackground = parentBackground;
    update();
}

void TKestMDITabSet::SetStartMargin(int margin) {
    if (margin == m_nStartMargin)
        return;
    m_nStartMargin = margin;
    MarkForRecalc();
    update();
}

void TKestMDITabSet::SetEndMargin(int margin) {
    if (margin == m_nEndMargin)
        return;
    m_nEndMargin = margin;
    update();
}

void TKestMDITabSet::SetTabHeight(int height) {
    if (height == m_nTabHeight)
        return;
    m_nTabHeight = height;
    MarkForRecalc();
    update();
}

// Scales by M/D. Example: M = 120, D = 96 turns a tab height of 20 into 25. Only fonts with a
// pixel size are rescaled, since a point-sized font reports no positive pixel size. The hot font
// cache is scaled in place rather than dropped, and the baseline is recomputed from the preset at
// the new pixels per inch.
void TKestMDITabSet::ChangeScale(int M, int D) {
    if (M == D || D == 0)
        return;
    m_nTabHeight = MulDiv(m_nTabHeight, M, D);
    m_nStartMargin = MulDiv(m_nStartMargin, M, D);
    m_nEndMargin = MulDiv(m_nEndMargin, M, D);
    auto scaleFont = [M, D](QFont& font) {
        if (font.pixelSize() > 0)
            font.setPixelSize(MulDiv(font.pixelSize(), M, D));
    };
    QFont own = font();
    scaleFont(own);
    setFont(own);
    for (auto* cached : {&m_fontInactiveTab, &m_fontHotTab, &m_fontActiveTab})
        if (cached->has_value())
            scaleFont((*cached)->font);
    m_nPixelsPerInch = MulDiv(m_nPixelsPerInch, M, D);
    m_nBaselineHeight = Scaled(SettingsOf(m_style).baselineAt96);
    MarkForRecalc();
    update();
}

void TKestMDITabSet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    MarkForRecalc();
}

// --- fonts ---------------------------------------------------------------------------------------

TTabFont TKestMDITabSet::GetTabFont(TTabState state) {
    // fcControl fonts are built fresh on each call from the current font and WindowText. The other
    // choices are built once and cached; only the fcActive font is bold, and only outside strip
    // styles.
    const TFontRule rule = FontRule(m_style, state);
    if (rule.choice == fcControl)
        return {font(), FromQColor(palette().color(QPalette::WindowText))};
    std::optional<TTabFont>& cached = rule.choice == fcHot        ? m_fontHotTab
                                      : rule.choice == fcInactive ? m_fontInactiveTab
                                                                  : m_fontActiveTab;
    if (!cached) {
        QFont f = font();
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        f.setBold(rule.choice == fcActive && !IsStripStyle());
        cached = TTabFont{f, rule.color};
    }
    return *cached;
}

TColor TKestMDITabSet::GetTabFontColor(TTabState state) {
    return GetTabFont(state).color;
}

TTabState TKestMDITabSet::StateOf(int index) const {
    if (index == m_nTabIndex)
        return tsSelected;
    return index == m_nHotTabIndex ? tsHot : tsNormal;
}

// --- geometry --------------------------------------------------------------------------------------

int TKestMDITabSet::TabWidth(int index) {
    const TKestMDITab* tab = m_tabs->Items(index);
    if (tab == nullptr)
        return 0;
    const int sp = Spacing();
    const QFontMetrics metrics(GetTabFont(StateOf(index)).font);
    // Example: text 50 pixels wide with spacing 4 gives 50 + 8 + 3 = 61, and 81 with a 16-pixel
    // image. The font of the tab's current state is used, so a bold selected tab measures wider.
    int width = metrics.horizontalAdvance(tab->Text()) + 2 * sp + 3;
    if (IsValidImage(tab->ImageIndex()))
        width += m_images->Width() + sp;
    return width;
}

void TKestMDITabSet::Recalc() {
    const int sp = Spacing();
    const bool strip = IsStripStyle();
    m_TabsRects.assign(static_cast<size_t>(m_tabs->Count()), TTabRect{});
    // Tabs are laid out left to right from the start margin, plus one spacing in classic styles.
    // Each is at least MinTabWidth wide, with its top at height - m_nTabHeight - 1.
    int x = strip ? m_nStartMargin : m_nStartMargin + sp;
    for (int i = 0; i < m_tabs->Count(); ++i) {
        int w = TabWidth(i);
        // The classic tab before the selected one makes room for the selected tab's slant.
        if (!strip && i + 1 == m_nTabIndex)
            w += sp;
        w = std::max(w, MinTabWidth);
        m_TabsRects[static_cast<size_t>(i)] = {x, height() - m_nTabHeight - 1, x + w,
                                               strip ? height() - m_nBaselineHeight : height() - 1};
        x += w;
    }
    m_fNeedRecalc = false;
}

const std::vector<TKestMDITabSet::TTabRect>& TKestMDITabSet::TabRects() {
    if (m_fNeedRecalc)
        Recalc();
    return m_TabsRects;
}

// Reads the cached rectangles without recalculating. Containment is tested only on the first
// m_nVisibleTabs tabs. With a non-negative tolerance and a hit, it instead returns the tab of any
// index whose horizontal centre is strictly nearer than the tolerance, or -1 if none is.
int TKestMDITabSet::HitTest(QPoint point, int tolerance) const {
    if (m_TabsRects.empty())
        return -1;
    const int visible = std::min(m_nVisibleTabs, static_cast<int>(m_TabsRects.size()));
    int hit = -1;
    for (int i = 0; i < visible && hit < 0; ++i) {
        const TTabRect& r = m_TabsRects[static_cast<size_t>(i)];
        if (point.x() >= r.Left && point.x() < r.Right && point.y() >= r.Top &&
            point.y() < r.Bottom)
            hit = i;
    }
    if (hit < 0 || tolerance < 0)
        return hit;
    int nearest = -1;
    int best = tolerance;
    for (int i = 0; i < static_cast<int>(m_TabsRects.size()); ++i) {
        const TTabRect& r = m_TabsRects[static_cast<size_t>(i)];
        const int distance = std::abs(point.x() - (r.Left + (r.Right - r.Left) / 2));
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

TKestMDITab* TKestMDITabSet::TabAtPos(QPoint point) const {
    return m_tabs->Items(HitTest(point, -1));
}

// --- selection ---------------------------------------------------------------------------------------

TKestMDITab* TKestMDITabSet::SelectedTab() const {
    return m_tabs->Items(m_nTabIndex);
}

void TKestMDITabSet::SetTabIndex(int value) {
    // Reselecting the current tab does nothing only while that tab is visible.
    if (value == m_nTabIndex && value < m_nVisibleTabs)
        return;
    // -1 is accepted and means no selection.
    if (value < -1 || value >= m_tabs->Count())
        throw std::out_of_range("Tab index out of bounds");
    if (value >= m_nVisibleTabs) {
        // Hidden beyond the right end: bring it to the front.
        m_tabs->Items(value)->SetIndex(0);
        m_nTabIndex = 0;
    } else {
        m_nTabIndex = value;
    }
    MarkForRecalc();
    update();
    if (!m_fSuppressSelect)
        emit Selected();
}

void TKestMDITabSet::SetTabIndexNoEvent(int value) {
    struct Restore {
        bool& flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{m_fSuppressSelect, m_fSuppressSelect};
    m_fSuppressSelect = true;
    SetTabIndex(value);
}

void TKestMDITabSet::SelectNext() {
    // Wraps around: on the last of 3 tabs (index 2) the next is index 0.
    SetTabIndex(m_nTabIndex == m_tabs->Count() - 1 ? 0 : m_nTabIndex + 1);
}

void TKestMDITabSet::SelectPrevious() {
    SetTabIndex(m_nTabIndex == 0 ? m_tabs->Count() - 1 : m_nTabIndex - 1);
}

void TKestMDITabSet::TabContentChanged() {
    MarkForRecalc();
    update();
}

void TKestMDITabSet::TabsChanged() {
    MarkForRecalc();
    update();
    emit Changed();
    // When tabs were removed from under the selection, it moves to the last remaining tab, or to
    // -1 if none remain. EndUpdate is paired with BeginUpdate on the exception path too.
    if (m_nTabIndex >= m_tabs->Count()) {
        m_tabs->BeginUpdate();
        try {
            SetTabIndex(m_tabs->Count() - 1);
        } catch (...) {
            m_tabs->EndUpdate();
            throw;
        }
        m_tabs->EndUpdate();
    }
}

bool TKestMDITabSet::event(QEvent* event) {
    // The custom event is consumed here and turned into the Changed signal.
    if (event->type() == VisibleTabsChangedEventType()) {
        emit Changed();
        return true;
    }
    return QWidget::event(event);
}

// --- mouse -----------------------------------------------------------------------------------------------

void TKestMDITabSet::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // A right click selects the tab under it through SetTabIndex, so Selected is emitted at once.
    if (event->button() == Qt::RightButton) {
        const int i = HitTest(at, -1);
        if (i >= 0)
            SetTabIndex(i);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The ID of the previously selected tab is remembered so that mouseReleaseEvent emits Selected
    // only when the selection really changed.
    m_nPressedTabIndex = HitTest(at, -1);
    if (const TKestMDITab* selected = SelectedTab())
        m_nOldTabID = selected->ID();
    if (m_nPressedTabIndex >= 0) {
        m_nHotTabIndex = -1;
        SetTabIndexNoEvent(m_nPressedTabIndex);
        event->accept();
    }
}

void TKestMDITabSet::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // While dragging, the pressed tab is moved to the slot found within DragTolerance and stays
    // selected there, so hot tracking is skipped.
    if (m_nPressedTabIndex >= 0 && m_fAllowTabDragging) {
        const int i = HitTest(at, DragTolerance);
        if (i >= 0 && i != m_nPressedTabIndex) {
            m_tabs->Items(m_nPressedTabIndex)->SetIndex(i);
            SetTabIndexNoEvent(i);
            m_nPressedTabIndex = i;
        }
        return;
    }
    const int i = HitTest(at, -1);
    // A hovered tab other than the selected one becomes hot. The hot mark is cleared when the
    // pointer is over the selected tab or over no tab.
    if (i >= 0 && i != m_nTabIndex && i != m_nHotTabIndex) {
        m_nHotTabIndex = i;
        update();
    } else if (m_nHotTabIndex >= 0 && (i == m_nTabIndex || i == -1)) {
        m_nHotTabIndex = -1;
        update();
    }
    SetMouseOverIndex(i);
}

void TKestMDITabSet::SetMouseOverIndex(int index) {
    if (index == m_nMouseOverTabIndex)
        return;
    m_nMouseOverTabIndex = index;
    emit MouseOverTab(m_tabs->Items(index));
}

void TKestMDITabSet::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_nPressedTabIndex < 0)
        return;
    // Ending the press also ends any drag. m_nOldTabID is reset so a later press starts from a
    // fresh ID.
    m_nPressedTabIndex = -1;
    const TKestMDITab* selected = SelectedTab();
    if (selected != nullptr && selected->ID() != m_nOldTabID)
        emit Selected();
    m_nOldTabID = 0;
    event->accept();
}

void TKestMDITabSet::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving the widget clears the hot tab and reports that no tab is under the mouse.
    if (m_nHotTabIndex >= 0) {
        m_nHotTabIndex = -1;
        update();
    }
    SetMouseOverIndex(-1);
}
