#include "app/MainToolbar.h"

#include "app/CommandSet.h"
#include "app/ImageLists.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

TMainToolbar::TMainToolbar(TCommandSet& commands, QWidget* parent)
    : QToolBar(QStringLiteral("Toolbar"), parent), m_commands(commands) {
    setObjectName(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(24, 24));
    setFixedHeight(34);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    addAction(m_commands.FileExit);
    CreateSettingsMenu();
    addSeparator();
    AddViewButtons();
    addSeparator();
    addAction(m_commands.HelpContents);
    addAction(m_commands.HelpAbout);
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
    m_languageMenu = languageMenu->menuAction();
    m_languageMenu->setIcon(QIcon(CommandImage(ciLanguage)));
    m_styleMenu = styleMenu->menuAction();
    m_styleMenu->setIcon(QIcon(CommandImage(ciStyle)));
    m_fileSettings = m_settingsMenu->menuAction();
    m_fileSettings->setIcon(QIcon(CommandImage(ciSettings)));
    m_fileSettings->setText(QStringLiteral("Settings"));
    m_settingsButton = new QToolButton(this);
    m_settingsButton->setDefaultAction(m_fileSettings);
    m_settingsButton->setPopupMode(QToolButton::InstantPopup);
    m_settingsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addWidget(m_settingsButton);
}

void TMainToolbar::AddViewButtons() {
    m_displayLabel = new QLabel(QStringLiteral("Display:"), this);
    m_displayLabel->setContentsMargins(4, 0, 4, 0);
    addWidget(m_displayLabel);
    for (QAction* view : m_commands.ViewCommands()) {
        addAction(view);
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(view)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
}

void TMainToolbar::SetSkinStyleSheet(const QString& sheet) {
    setStyleSheet(sheet);
    m_settingsMenu->setStyleSheet(sheet);
}

void TMainToolbar::TranslationChanged() {
    m_displayLabel->setText(KestLoadResString(&Main_ViewDisplay));
    m_fileSettings->setText(KestLoadResString(&Main_FileSettings));
    m_languageMenu->setText(KestLoadResString(&Main_Language));
    m_styleMenu->setText(KestLoadResString(&Main_Style));
}
