/*
 * Builds the main window's tool bar from the shared command set: Exit, a Settings button whose
 * menu holds Language and Style submenus and the picture commands, a "Display:" label with the
 * view buttons, and the help commands. The bar's own extension button is taken over through the
 * event filter, so that its presses open a menu filled at that moment with the items the bar has
 * no room for. After the Settings or overflow menu closes, EndHoverUnlessPointed clears the hover
 * look its button may keep. ScaleTo, SetSkinStyleSheet and TranslationChanged rely on the menus
 * and label that the constructor creates.
 */
#include "app/MainToolbar.h"

#include "app/CommandSet.h"
#include "app/ImageLists.h"
#include "app/PointerHover.h"
#include "app/PopupMenus.h"
#include "controls/KestColor.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidgetAction>

TMainToolbar::TMainToolbar(TCommandSet& commands, QWidget* parent)
    : QToolBar(QStringLiteral("Toolbar"), parent), m_commands(commands) {
    setObjectName(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(24, 24));
    setFixedHeight(34);
    // The right click neither opens a menu on the bar nor passes on to the parent window.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    addAction(m_commands.FileExit);
    CreateSettingsMenu();
    addSeparator();
    AddViewButtons();
    addSeparator();
    addAction(m_commands.HelpContents);
    addAction(m_commands.HelpAbout);
    CreateOverflowMenu();
    // Each tool button existing by now, including the Settings, view and extension buttons, keeps
    // its tooltip for 10 seconds.
    for (QToolButton* button : findChildren<QToolButton*>())
        button->setToolTipDuration(10000);
}

void TMainToolbar::CreateSettingsMenu() {
    m_settingsMenu = new QMenu(this);
    auto* languageMenu = m_settingsMenu->addMenu(QStringLiteral("Language"));
    languageMenu->addAction(m_commands.LanguageAutomatic);
    languageMenu->addSeparator();
    languageMenu->addAction(m_commands.LanguageEnglish);
    languageMenu->addAction(m_commands.LanguageGerman);
    auto* styleMenu = m_settingsMenu->addMenu(QStringLiteral("Style"));
    styleMenu->addAction(m_commands.StyleLight);
    styleMenu->addAction(m_commands.StyleModern);
    styleMenu->addAction(m_commands.StyleDark);
    m_settingsMenu->addSeparator();
    m_settingsMenu->addAction(m_commands.FileSavePicture);
    m_settingsMenu->addAction(m_commands.FileCopyPicture);
    // Every level of the Settings menu gets the style that shows command icons at full size.
    for (QMenu* menu : {m_settingsMenu, languageMenu, styleMenu})
        ShowFullSizeCommandIcons(menu);
    // The submenus' own actions are kept so that TranslationChanged can retitle them.
    m_languageMenu = languageMenu->menuAction();
    m_languageMenu->setIcon(CommandIcon(ciLanguage));
    m_styleMenu = styleMenu->menuAction();
    m_styleMenu->setIcon(CommandIcon(ciStyle));
    m_fileSettings = m_settingsMenu->menuAction();
    m_fileSettings->setIcon(CommandIcon(ciSettings));
    // An English caption until TranslationChanged loads the translated one.
    m_fileSettings->setText(QStringLiteral("Settings"));
    m_settingsButton = new QToolButton(this);
    m_settingsButton->setDefaultAction(m_fileSettings);
    // InstantPopup opens the menu on any press, not only after holding the button.
    m_settingsButton->setPopupMode(QToolButton::InstantPopup);
    m_settingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addWidget(m_settingsButton);
    // While the menu holds the pointer's grab the button sees no motion, so its hover look is
    // ended here.
    connect(m_settingsMenu, &QMenu::aboutToHide, this,
            [this] { EndHoverUnlessPointed(m_settingsButton); });
}

// The bar's own extension grows the bar to show the hidden buttons, which the bar's fixed height
// does not allow, and its layout takes back any menu given to it; the button opens a menu of
// the hidden commands instead.
void TMainToolbar::CreateOverflowMenu() {
    // The extension button is looked up by its object name; without it the overflow menu stays
    // null, and eventFilter and ShowSettingsMenu never use it.
    m_overflowButton = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    if (!m_overflowButton)
        return;
    m_overflowMenu = new QMenu(this);
    m_overflowMenu->setObjectName(QStringLiteral("ToolbarOverflowMenu"));
    ShowFullSizeCommandIcons(m_overflowMenu);
    // Filtering the button's events lets eventFilter take its presses before the button handles
    // them.
    m_overflowButton->installEventFilter(this);
    connect(m_overflowMenu, &QMenu::aboutToHide, this,
            [this] { EndHoverUnlessPointed(m_overflowButton); });
}

// Only an enabled extension button is intercepted: a left press, Space or Return opens the
// overflow menu and the event is consumed; every other case goes to QToolBar.
bool TMainToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_overflowButton && m_overflowButton->isEnabled()) {
        const bool press = event->type() == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return);
        if (press || key) {
            ShowOverflowMenu();
            return true;
        }
        // Its release would otherwise expand the bar.
        if (event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    return QToolBar::eventFilter(watched, event);
}

void TMainToolbar::ShowOverflowMenu() {
    FillOverflowMenu();
    // An empty menu means nothing is hidden on the bar, so no empty popup opens.
    if (m_overflowMenu->isEmpty())
        return;
    // The menu opens at the bottom-left corner of the extension button.
    const QPoint below = m_overflowButton->mapToGlobal(QPoint(0, m_overflowButton->height()));
    m_overflowMenu->popup(below);
}

// When the Settings button is hidden for lack of room, its menu opens under a visible extension
// button, or else under the bar's bottom-left corner.
void TMainToolbar::ShowSettingsMenu() {
    if (m_settingsButton->isVisible()) {
        m_settingsButton->showMenu();
        return;
    }
    QWidget* anchor = m_overflowButton && m_overflowButton->isVisible()
                          ? static_cast<QWidget*>(m_overflowButton)
                          : static_cast<QWidget*>(this);
    m_settingsMenu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void TMainToolbar::FillOverflowMenu() {
    m_overflowMenu->clear();
    // The menu is given the bar's current style sheet on each fill, so it follows a skin change.
    m_overflowMenu->setStyleSheet(styleSheet());
    bool separatorDue = false;
    for (QAction* action : actions()) {
        QWidget* widget = widgetForAction(action);
        // Only items that are visible as commands but whose widget the bar's layout has hidden go
        // into the menu.
        if (!action->isVisible() || !widget || !widget->isHidden())
            continue;
        if (action->isSeparator()) {
            // A separator only becomes due when the menu already has items, and it is added only
            // before the next item, so the menu has no leading, trailing or doubled separators.
            // Example: hidden separator, Help Contents, Help About gives just the two help items.
            separatorDue = !m_overflowMenu->isEmpty();
            continue;
        }
        // Widgets on the bar stand for the command they show; a label stands for none.
        QAction* command = action;
        // The Settings button's widget action stands in for the Settings menu action, so the
        // overflow menu shows the Settings submenu.
        if (widget == m_settingsButton)
            command = m_fileSettings;
        else if (qobject_cast<QWidgetAction*>(action))
            continue;
        if (separatorDue)
            m_overflowMenu->addSeparator();
        separatorDue = false;
        m_overflowMenu->addAction(command);
    }
}

void TMainToolbar::AddViewButtons() {
    // An English caption until TranslationChanged loads the translated one.
    m_displayLabel = new QLabel(QStringLiteral("Display:"), this);
    m_displayLabel->setContentsMargins(4, 0, 4, 0);
    addWidget(m_displayLabel);
    for (QAction* view : m_commands.ViewCommands()) {
        addAction(view);
        // addAction has created a tool button for the view command; its icon is left out.
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(view)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}

void TMainToolbar::ScaleTo(int APixelsPerInch) {
    // Icons take their larger forms (36, 48 px) where the text grows with the density.
    const auto scaled = [APixelsPerInch](int pixels) { return MulDiv(pixels, APixelsPerInch, 96); };
    setIconSize(QSize(scaled(24), scaled(24)));
    setFixedHeight(scaled(34));
}

void TMainToolbar::SetSkinStyleSheet(const QString& sheet) {
    setStyleSheet(sheet);
    m_settingsMenu->setStyleSheet(sheet);
}

// Only the label, the Settings button and the two submenus are retitled here; the command actions
// on the bar are not.
void TMainToolbar::TranslationChanged() {
    m_displayLabel->setText(KestLoadResString(&Main_ViewDisplay));
    m_fileSettings->setText(KestLoadResString(&Main_FileSettings));
    m_languageMenu->setText(KestLoadResString(&Main_Language));
    m_styleMenu->setText(KestLoadResString(&Main_Style));
}
