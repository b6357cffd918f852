#include "app/CommandKeys.h"

#include "app/CommandSet.h"
#include "app/KeyboardPreview.h"
#include "app/MainToolbar.h"

#include <QAction>
#include <QKeySequence>
#include <QRegularExpression>
#include <QShortcut>

namespace {

// The settings button opens its menu; F10 is the usual key for a window's menu.
const QKeySequence SettingsKey(Qt::Key_F10);

QString PlainCaption(QString caption) {
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)"))); // "&&" stands for "&"
    for (const QString& ellipsis : {QStringLiteral("..."), QStringLiteral("\u2026")})
        if (caption.endsWith(ellipsis))
            caption.chop(ellipsis.size());
    return caption;
}

} // namespace

TCommandKeys::TCommandKeys(TCommandSet& commands, TMainToolbar& toolbar, QWidget* window)
    : QObject(window), m_commands(commands), m_toolbar(toolbar), m_window(window) {
    AssignKeys();
    TranslationChanged();
}

void TCommandKeys::AssignKeys() {
    m_commands.FileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_commands.HelpAbout->setShortcut(QKeySequence(Qt::Key_F1));
    m_commands.FileSavePicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_commands.FileCopyPicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The picture commands live in menus only; the window carries them so that their keys work.
    m_window->addAction(m_commands.FileSavePicture);
    m_window->addAction(m_commands.FileCopyPicture);

    auto* settings = new QShortcut(SettingsKey, m_window);
    connect(settings, &QShortcut::activated, this, [this] { m_toolbar.ShowSettingsMenu(); });
}

QString TCommandKeys::ToolTipText(const QString& caption, const QKeySequence& key) {
    const QString plain = PlainCaption(caption);
    if (key.isEmpty())
        return plain;
    return QStringLiteral("%1 (%2)").arg(plain, key.toString(QKeySequence::NativeText));
}

void TCommandKeys::TranslationChanged() {
    for (QAction* command : {m_commands.FileExit, m_commands.HelpContents, m_commands.HelpAbout,
                             m_commands.FileSavePicture, m_commands.FileCopyPicture})
        command->setToolTip(ToolTipText(command->text(), command->shortcut()));
    // The views are chosen by a plain letter, which the key preview sees before any shortcut.
    for (const auto& [letter, view] : TKeyboardPreview::ViewKeys(m_commands))
        view->setToolTip(ToolTipText(view->text(), QKeySequence(QString(QChar(letter)))));
    QAction* settings = m_toolbar.FileSettings();
    settings->setToolTip(ToolTipText(settings->text(), SettingsKey));
}
