/*
 * Applies look settings to the main window's parts held in TStyledWindowParts: skin style sheets
 * on the tool bar, status bar and menus, the Qt style and application palette, grey forms of
 * disabled icons, the frameless title bar, and the tab set's style and images. SetToolbarSkin
 * caches the skin sheet and the dock sheet; StyleMenus and UpdateToolbarFiller reuse the cached
 * sheets, so they re-apply the last skin given. The disabled-image mode is likewise kept for icons
 * made later by CommandIcon. Some settings are only passed on to callbacks in the parts.
 */
#include "app/WindowStyler.h"

#include "app/FrameResizer.h"
#include "app/ImageLists.h"
#include "app/SkinStyleSheet.h"
#include "app/TitleBarPanel.h"
#include "controls/KestMDITabSet.h"
#include "controls/KestPanel.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>

namespace {

QString CssColor(TColor color) {
    // HexRgb gives #RRGGBB, so any alpha is dropped.
    return ToQColor(color).name(QColor::HexRgb);
}

// The dock behind a tool bar that does not span the full width: its body, a vertical
// gradient where the skin gives one.
QString DockSheet(const TSkinData& skin) {
    const QString dock = QStringLiteral("Dock");
    const TSkinStateEntry* entry = skin.Entry(dock, sksNormal);
    // No Dock entry or no first colour gives an empty sheet, and the filler then has no background
    // of its own.
    if (!entry || entry->Body.Colors[0] == clNone)
        return {};
    const TColor first = entry->Body.Colors[0];
    // A missing second colour makes the gradient flat in the first colour; fill types other than
    // the vertical gradient use the first colour alone.
    const TColor second = entry->Body.Colors[1] == clNone ? first : entry->Body.Colors[1];
    if (entry->Body.FillType == sftVerticalGradient)
        return QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                              "stop:1 %2);")
            .arg(CssColor(first), CssColor(second));
    return QStringLiteral("background: %1;").arg(CssColor(first));
}

} // namespace

QPixmap DisabledPixmap(const QPixmap& APixmap, TDisabledImageMode AMode) {
    // ARGB32 is not premultiplied, so qRgba below writes the alpha as given.
    QImage image = APixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int grey = qGray(p);
            // Mode 3 lifts the grey towards white; mode 2 keeps it and halves the opacity, so
            // the icon sinks into a dark background instead of glowing on it.
            const int value = AMode == dimGrey ? 128 + grey / 2 : grey;
            // Any mode other than dimGrey takes the halving branch: grey 100 at alpha 255 stays
            // 100 at alpha 127, while dimGrey turns it into 178 at alpha 255.
            const int alpha = AMode == dimGrey ? qAlpha(p) : qAlpha(p) / 2;
            line[x] = qRgba(value, value, value, alpha);
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    // The device pixel ratio is copied so that a high-DPI form keeps its logical size.
    result.setDevicePixelRatio(APixmap.devicePixelRatio());
    return result;
}

// The style active at construction is remembered as the one to return to when no visual style is
// set.
TWindowStyler::TWindowStyler(TStyledWindowParts AParts)
    : m_parts(std::move(AParts)), m_platformStyleName(QApplication::style()->name()) {}

void TWindowStyler::SuspendClientLayout() {
    if (QLayout* layout = m_parts.ClientPanel->layout())
        layout->setEnabled(false);
}

void TWindowStyler::ResumeClientLayout() {
    if (QLayout* layout = m_parts.ClientPanel->layout()) {
        layout->setEnabled(true);
        // Activating recomputes the geometry at once instead of waiting for the next layout pass.
        layout->activate();
    }
}

void TWindowStyler::SetToolbarSkin(const TSkinData& ASkin) {
    // Both sheets are cached before StyleMenus and UpdateToolbarFiller run, since those read the
    // cached copies.
    m_skinSheet = SkinStyleSheet(ASkin);
    m_dockSheet = DockSheet(ASkin);
    m_parts.Toolbar->setStyleSheet(m_skinSheet);
    m_parts.Window->statusBar()->setStyleSheet(m_skinSheet);
    StyleMenus();
    UpdateToolbarFiller();
}

void TWindowStyler::StyleMenus() {
    // Only menus that exist now get the sheet; one created later waits for the next call.
    for (QMenu* menu : m_parts.Window->findChildren<QMenu*>())
        menu->setStyleSheet(m_skinSheet);
}

void TWindowStyler::SetVisualStyle(const TVisualStyleData* AStyle) {
    const QString name = AStyle ? QStringLiteral("Fusion") : m_platformStyleName;
    // The style is replaced only when its name differs, ignoring case; if the factory gives no
    // style, the current one stays while the palette is still set. Without a visual style the
    // palette is the standard one of whatever style is now active.
    if (QApplication::style()->name().compare(name, Qt::CaseInsensitive) != 0) {
        if (QStyle* style = QStyleFactory::create(name))
            QApplication::setStyle(style);
    }
    QApplication::setPalette(AStyle ? AStyle->Palette() : QApplication::style()->standardPalette());
}

void TWindowStyler::SetDisabledImageMode(TDisabledImageMode AMode) {
    m_disabledMode = AMode;
    for (QAction* action : m_parts.Window->findChildren<QAction*>()) {
        const QIcon icon = action->icon();
        if (icon.isNull())
            continue;
        // Only the Normal/Off pixmaps are carried over, so other modes and states are dropped from
        // the rebuilt icon; an icon with no listed sizes keeps its old form.
        const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
        QIcon rebuilt;
        for (const QSize& size : sizes) {
            const QPixmap normal = icon.pixmap(size, QIcon::Normal, QIcon::Off);
            rebuilt.addPixmap(normal, QIcon::Normal, QIcon::Off);
            rebuilt.addPixmap(DisabledPixmap(normal, AMode), QIcon::Disabled, QIcon::Off);
        }
        if (!sizes.isEmpty())
            action->setIcon(rebuilt);
    }
}

void TWindowStyler::SetTitleBarColors(const TTitleBarColors& AColors) {
    m_parts.TitleBar->SetColors(AColors);
}

void TWindowStyler::SetCustomTitleBar(bool AOn) {
    QMainWindow* window = m_parts.Window;
    const bool frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (frameless != AOn) {
        // Changing the flags of a shown window hides it; show it again where it was.
        const bool wasVisible = window->isVisible();
        // Qt hides a shown widget whose flags change, hence the show() afterwards. The title bar
        // and resizer follow AOn even when the flags were already right.
        window->setWindowFlag(Qt::FramelessWindowHint, AOn);
        if (wasVisible)
            window->show();
    }
    m_parts.TitleBar->setVisible(AOn);
    m_parts.Resizer->SetEnabled(AOn);
}

void TWindowStyler::SetWindowColor(TColor AColor) {
    // The widget's palette is copied, one role changed, and the result set back, so the other
    // roles stay as they were.
    QPalette palette = m_parts.Window->palette();
    palette.setColor(QPalette::Window, ToQColor(AColor));
    m_parts.Window->setPalette(palette);
}

void TWindowStyler::SetWindowFontColor(TColor AColor) {
    QPalette palette = m_parts.Window->palette();
    palette.setColor(QPalette::WindowText, ToQColor(AColor));
    m_parts.Window->setPalette(palette);
    m_parts.ClientPanel->SetFontColor(AColor);
}

void TWindowStyler::SetTabStripStyle(TTabStripStyle AStyle) {
    // Values not listed leave the tab set unchanged.
    switch (AStyle) {
    case tssLight:
        m_parts.TabSet->SetStyle(stLight);
        return;
    case tssVS2012:
        m_parts.TabSet->SetStyle(stVS2012);
        return;
    case tssDark:
        m_parts.TabSet->SetStyle(stDark);
        return;
    }
}

void TWindowStyler::UpdateTabImages(TUIStyle AStyle) {
    // Light draws plain tabs with a dark selected image, Modern the reverse, Dark both dark; any
    // other style uses oiHardware for both. Only tabs that exist now are updated.
    const int imageIndex = AStyle == uisModern || AStyle == uisDark ? oiHardwareDark : oiHardware;
    const int selectedImageIndex =
        AStyle == uisLight || AStyle == uisDark ? oiHardwareDark : oiHardware;
    TKestMDITabs& tabs = m_parts.TabSet->Tabs();
    for (int i = 0; i < tabs.Count(); ++i) {
        tabs.Items(i)->SetImageIndex(imageIndex);
        tabs.Items(i)->SetSelectedImageIndex(selectedImageIndex);
    }
}

QIcon TWindowStyler::CommandIcon(int AIndex) const {
    QIcon icon;
    // Each form gets a disabled twin in the current mode; icons built before a mode change keep
    // the old mode until SetDisabledImageMode rebuilds the actions.
    for (const QPixmap& form : CommandImageForms(AIndex)) {
        icon.addPixmap(form);
        icon.addPixmap(DisabledPixmap(form, m_disabledMode), QIcon::Disabled);
    }
    return icon;
}

void TWindowStyler::SetBottomBarVisible(bool AVisible) {
    m_parts.BottomBar->setVisible(AVisible);
}

void TWindowStyler::SetClientBottomMargin(int APixels) {
    QLayout* layout = m_parts.ClientPanel->layout();
    QMargins margins = layout->contentsMargins();
    // The pixel count goes through the parts' Transform before it becomes the bottom margin.
    margins.setBottom(m_parts.Transform(APixels));
    layout->setContentsMargins(margins);
}

void TWindowStyler::SetToolbarFullWidth(bool AFullWidth) {
    m_toolbarFullWidth = AFullWidth;
    UpdateToolbarFiller();
}

void TWindowStyler::UpdateToolbarFiller() {
    // A tool bar always spans its dock here; one that does not span the full width shows the
    // dock's colours after its last item.
    if (!m_toolbarFiller) {
        if (m_toolbarFullWidth)
            return;
        m_toolbarFiller = new QWidget(m_parts.Toolbar);
        m_toolbarFiller->setObjectName(QStringLiteral("ToolbarDock"));
        m_toolbarFiller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_toolbarFiller->setAttribute(Qt::WA_StyledBackground);
        m_parts.Toolbar->addWidget(m_toolbarFiller);
    }
    m_toolbarFiller->setStyleSheet(
        m_toolbarFullWidth ? QString()
                           : QStringLiteral("QWidget#ToolbarDock { %1 }").arg(m_dockSheet));
}

void TWindowStyler::SetResetImageIndex(int AIndex) {
    // The reset-image and after-change callbacks may be empty and are then skipped.
    if (m_parts.SetResetImageIndex)
        m_parts.SetResetImageIndex(AIndex);
}

void TWindowStyler::SetUIStyle(TUIStyle AStyle, const TStyleSources& ASources) {
    m_parts.SetUIStyle(AStyle, ASources);
}

void TWindowStyler::AfterStyleChange() {
    if (m_parts.AfterStyleChange)
        m_parts.AfterStyleChange();
}
