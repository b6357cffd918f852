/*
 * Builds the diagram's three context menus (main, hardware box and client box) from the shared
 * command set and remembers which box each box menu was opened for. PopupFor sets that target
 * before showing the menu; each menu's aboutToShow then runs the command set's update, where the
 * handlers registered here set the commands' enabled, visible, checked and tooltip state from the
 * target. When a box menu hides, the box that is still selected is announced to a screen reader.
 * ShowFullSizeCommandIcons gives any menu a proxy style that sizes its icons to the screen's
 * density.
 */
#include "app/PopupMenus.h"

#include "app/CommandSet.h"
#include "app/ImageLists.h"
#include "controls/KestColor.h"
#include "display/DiagramAccessibility.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"
#include "platform/ForeignWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>

namespace {

// The popup menus show the command images at their full 24 x 24 pixels at 96 dpi, and their
// larger forms at higher densities.
class TMenuIconStyle : public QProxyStyle {
public:
    // Menus take their icon size from PM_SmallIconSize. For example, at 144 dpi it is 36 pixels;
    // with no screen at all it falls back to 96 dpi and 24 pixels.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) {
            const QScreen* screen = widget && widget->screen() ? widget->screen()
                                                               : QGuiApplication::primaryScreen();
            const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
            return MulDiv(24, dpi, 96);
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

TPopupMenus::TPopupMenus(TCommandSet& commands, QWidget* parent)
    : QObject(parent), m_commands(commands) {
    CreateMainPopupMenu(parent);

    m_hwPopupMenu = NewMenu(parent);
    m_hwPopupMenu->addAction(m_commands.HwReset);
    m_hwPopupMenu->addAction(m_commands.HwIdentify);
    m_hwPopupMenu->addAction(m_commands.HwKillAllClients);

    m_clientPopupMenu = NewMenu(parent);
    m_clientPopupMenu->setToolTipsVisible(true); // why Bring to Front is not available
    m_clientPopupMenu->addAction(m_commands.ClientReset);
    m_clientPopupMenu->addAction(m_commands.ClientBringToFront);
    m_clientPopupMenu->addAction(m_commands.ClientKill);
    m_clientPopupMenu->addAction(m_commands.ClientStatusFrames);
    m_clientPopupMenu->setToolTipsVisible(true);

    // The handlers hang on one command each but set the state of every command of their menu.
    m_commands.OnUpdate(m_commands.HwIdentify, [this] { HwPopupMenuPopup(); });
    m_commands.OnUpdate(m_commands.ClientStatusFrames, [this] { ClientPopupMenuPopup(); });
    // The update runs before each show, so the commands reflect the target that PopupFor has just
    // set.
    for (QMenu* menu : {m_mainPopupMenu, m_hwPopupMenu, m_clientPopupMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] { m_commands.UpdateCommands(); });
    // Closing a menu gives the keyboard focus back to a widget of the window, which a screen
    // reader then announces; the box the menu was opened for is where the user still is.
    connect(m_hwPopupMenu, &QMenu::aboutToHide, this,
            [this] { ReturnFocusTo(m_hwTarget.data()); });
    connect(m_clientPopupMenu, &QMenu::aboutToHide, this,
            [this] { ReturnFocusTo(m_clientTarget.data()); });
}

void TPopupMenus::ReturnFocusTo(TBaseDisplay* box) {
    // Deferred so that it runs after the menu has finished closing and focus has moved; a box
    // deleted meanwhile, or no longer selected, is not announced.
    QTimer::singleShot(0, this, [box = QPointer<TBaseDisplay>(box)] {
        if (box && box->IsSelected())
            DiagramAccessibility::AnnounceFocus(box);
    });
}

void ShowFullSizeCommandIcons(QMenu* menu) {
    // One style per menu, parented to it so that it is deleted with the menu.
    auto* style = new TMenuIconStyle;
    style->setParent(menu);
    menu->setStyle(style);
}

QMenu* TPopupMenus::NewMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    ShowFullSizeCommandIcons(menu);
    return menu;
}

void TPopupMenus::CreateMainPopupMenu(QWidget* parent) {
    m_mainPopupMenu = NewMenu(parent);
    m_mainPopupMenu->addActions(m_commands.ViewCommands());
    m_mainPopupMenu->addSeparator();
    // The submenus are children of the main menu and get the full-size icon style as well.
    m_languageMenu = NewMenu(m_mainPopupMenu);
    m_languageMenu->setTitle(QStringLiteral("Language"));
    m_languageMenu->setIcon(CommandIcon(ciLanguage));
    m_languageMenu->addAction(m_commands.LanguageAutomatic);
    m_languageMenu->addSeparator();
    m_languageMenu->addAction(m_commands.LanguageEnglish);
    m_languageMenu->addAction(m_commands.LanguageGerman);
    m_mainPopupMenu->addMenu(m_languageMenu);
    // The main menu offers Modern and Light; Dark is reached through the tool bar's settings.
    m_styleMenu = NewMenu(m_mainPopupMenu);
    m_styleMenu->setTitle(QStringLiteral("Style"));
    m_styleMenu->setIcon(CommandIcon(ciStyle));
    m_styleMenu->addAction(m_commands.StyleModern);
    m_styleMenu->addAction(m_commands.StyleLight);
    m_mainPopupMenu->addMenu(m_styleMenu);
    m_mainPopupMenu->addSeparator();
    m_mainPopupMenu->addAction(m_commands.FileSavePicture);
    m_mainPopupMenu->addAction(m_commands.FileCopyPicture);
}

THardwareDisplay* TPopupMenus::HwTarget() const {
    return m_hwTarget;
}

TClientDisplay* TPopupMenus::ClientTarget() const {
    return m_clientTarget;
}

void TPopupMenus::PopupMain(const QPoint& globalPos) {
    m_mainPopupMenu->popup(globalPos);
}

// Only client and hardware boxes have a menu; for any other box nothing opens and false is
// returned. Setting one kind of target leaves the other as it was.
bool TPopupMenus::PopupFor(TBaseDisplay* box, const QPoint& globalPos) {
    if (auto* client = dynamic_cast<TClientDisplay*>(box)) {
        m_clientTarget = client;
        m_clientPopupMenu->popup(globalPos);
        return true;
    }
    if (auto* hardware = dynamic_cast<THardwareDisplay*>(box)) {
        m_hwTarget = hardware;
        m_hwPopupMenu->popup(globalPos);
        return true;
    }
    return false;
}

void TPopupMenus::HwPopupMenuPopup() {
    // With no target every hardware command is disabled; Identify is shown only for a LIN hardware
    // box.
    const bool target = !m_hwTarget.isNull();
    m_commands.HwReset->setEnabled(target);
    m_commands.HwKillAllClients->setEnabled(target);
    m_commands.HwIdentify->setEnabled(target);
    m_commands.HwIdentify->setVisible(dynamic_cast<TLINHardwareDisplay*>(m_hwTarget.data()));
}

void TPopupMenus::ClientPopupMenuPopup() {
    TClientDisplay* target = m_clientTarget;
    m_commands.ClientReset->setEnabled(target);
    m_commands.ClientKill->setEnabled(target);
    // Off X11 no program's window can be brought to the front, and a client of a bench has
    // its window on the bench's desktop: say so instead of failing silently.
    const bool windowsReachable = ForeignWindow::Available() && !m_windowsElsewhere;
    // Bring to Front needs reachable windows, a target and a nonzero window handle.
    m_commands.ClientBringToFront->setEnabled(windowsReachable && target &&
                                              target->WindowHandle() != 0);
    // The tooltip gives the bench message first, none when windows are reachable, and otherwise
    // the message that X11 is needed.
    m_commands.ClientBringToFront->setToolTip(
        m_windowsElsewhere ? KestLoadResString(&Main_WindowOnBench)
        : windowsReachable ? QString()
                           : KestLoadResString(&Main_NeedsX11));
    auto* linClient = dynamic_cast<TLINClientDisplay*>(target);
    QAction* statusFrames = m_commands.ClientStatusFrames;
    // Status frames are shown only for a LIN client, enabled unless its state is opError, and
    // checked only when it is opActive.
    statusFrames->setVisible(linClient);
    statusFrames->setEnabled(linClient && linClient->StatusFrames() != opError);
    statusFrames->setChecked(linClient && linClient->StatusFrames() == opActive);
}

void TPopupMenus::SetSkinStyleSheet(const QString& sheet) {
    for (QMenu* menu : {m_mainPopupMenu, m_hwPopupMenu, m_clientPopupMenu})
        menu->setStyleSheet(sheet);
}

// Only the two submenu titles are retitled here; the commands carry their own captions.
void TPopupMenus::TranslationChanged() {
    m_languageMenu->setTitle(KestLoadResString(&Main_Language));
    m_styleMenu->setTitle(KestLoadResString(&Main_Style));
}
