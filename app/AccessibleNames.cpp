/*
 * Gives screen readers names and behaviour for the main window's parts that the toolkit would
 * otherwise name once or not at all. The constructor installs three accessibility factories, once
 * per process, and then names the title-bar buttons, the tool bar and the tab strip from resource
 * strings. TranslationChanged repeats that naming after a language change. An event filter on the
 * window renames the maximize button whenever the window state changes. The panel factory wraps
 * each TKestPanel so that its painted caption appears as an extra static-text child, and wraps
 * plain command buttons of the main tool bar so that they report their check state and carry out
 * "Toggle".
 */
#include "app/AccessibleNames.h"

#include "app/MainToolbar.h"
#include "app/TitleBarPanel.h"
#include "controls/KestMDITabSet.h"
#include "controls/KestMDITabSetAccessible.h"
#include "controls/KestPanel.h"
#include "localization/LocalizationResStrings.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QPointer>
#include <QWindow>

namespace {

// Qt's own tool bar interface takes its name once, from the window title; this one reads the
// accessible name each time, so it follows language changes.
QAccessibleInterface* ToolbarFactory(const QString&, QObject* object) {
    // A null result for any other object lets the next installed factory, or the toolkit's
    // default, build the interface.
    if (auto* toolbar = dynamic_cast<TMainToolbar*>(object))
        return new QAccessibleWidget(toolbar, QAccessible::ToolBar);
    return nullptr;
}

// A tool-bar button of a command acts when asked to: the toolkit's own button offers "Toggle"
// for a checkable command (the views, check boxes to a screen reader) and then ignores it.
// Buttons with a menu keep the toolkit's interface.
class TCommandButtonAccessible : public QAccessibleWidget {
public:
    explicit TCommandButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton) {}

    // The static_cast holds because the constructor only ever wraps a QToolButton.
    QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }

    QAccessible::Role role() const override {
        // The role is read from the button on each query, so a button made checkable later reports
        // as a check box without a new interface.
        return Button()->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton;
    }
    QString text(QAccessible::Text t) const override {
        // The caption is used only when no explicit accessible name is set; any other text kind
        // goes to the base class.
        if (t == QAccessible::Name && Button()->accessibleName().isEmpty()) {
            QString caption = Button()->text();
            // Removes single accelerator ampersands: "Save &Picture" gives "Save Picture", and "A
            // && B" gives "A & B", because only the second "&" of a pair is followed by something
            // other than "&".
            caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            return caption;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        // The flags are copied from the live button on every call, so a screen reader sees a check
        // made by a click or by a key.
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = Button()->isCheckable();
        s.checked = Button()->isChecked();
        s.pressed = Button()->isDown();
        return s;
    }
    QStringList actionNames() const override {
        if (Button()->isCheckable())
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        // Both action names end in click(), which for a checkable button flips its state and
        // triggers the command. A disabled button ignores either request.
        if (Button()->isEnabled() && (name == pressAction() ||
                                      (name == toggleAction() && Button()->isCheckable())))
            Button()->click();
    }
    // No key bindings are reported for any action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The message a panel shows in place of its contents ("VORN Device Manager service not
// started!") is painted, not a widget: it is offered as a text of its own, the panel's last
// child, while it is shown.
class TPanelMessageAccessible : public QAccessibleInterface {
public:
    explicit TPanelMessageAccessible(TKestPanel* panel) : m_panel(panel) {}

    // The interface turns invalid once the panel is deleted, since the QPointer becomes null, or
    // when its caption is empty.
    bool isValid() const override { return m_panel && !m_panel->Caption().isEmpty(); }
    // No QObject stands behind painted text.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_panel ? m_panel->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_panel ? QAccessible::queryAccessibleInterface(m_panel.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override {
        return m_panel && t == QAccessible::Name ? m_panel->Caption() : QString();
    }
    // The message is painted over the panel, so its rectangle is the whole panel in global
    // coordinates.
    QRect rect() const override {
        return m_panel ? QRect(m_panel->mapToGlobal(QPoint(0, 0)), m_panel->size()) : QRect();
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        // The short-circuit keeps m_panel from being dereferenced when isValid is false.
        s.invisible = !isValid() || !m_panel->isVisible();
        s.readOnly = true;
        return s;
    }

private:
    // A QPointer, because the registered interface can outlive the panel.
    QPointer<TKestPanel> m_panel;
};

// Appends the message as one child after the panel's widget children while the caption is
// non-empty. For example, 3 widget children and a caption give childCount 4, and child(3) is the
// message.
class TPanelAccessible : public QAccessibleWidget {
public:
    explicit TPanelAccessible(TKestPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    int childCount() const override {
        return QAccessibleWidget::childCount() + (HasMessage() ? 1 : 0);
    }
    QAccessibleInterface* child(int index) const override {
        if (HasMessage() && index == QAccessibleWidget::childCount())
            return Message();
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child == Message())
            return HasMessage() ? QAccessibleWidget::childCount() : -1;
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    TKestPanel* Panel() const { return static_cast<TKestPanel*>(widget()); }
    bool HasMessage() const { return !Panel()->Caption().isEmpty(); }
    // One object per panel for as long as the panel lives, so that its identity stays.
    QAccessibleInterface* Message() const {
        // The property holds the id returned by registerAccessibleInterface. When the registry no
        // longer knows that id, the lookup yields null and a new interface is made and registered.
        // The registry owns the registered interface.
        QVariant id = Panel()->property("vornMessageAccessible");
        if (id.isValid())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(id.toUInt()))
                return known;
        auto* message = new TPanelMessageAccessible(Panel());
        Panel()->setProperty("vornMessageAccessible", QAccessible::registerAccessibleInterface(message));
        return message;
    }
};

QAccessibleInterface* PanelFactory(const QString&, QObject* object) {
    if (auto* panel = dynamic_cast<TKestPanel*>(object))
        return new TPanelAccessible(panel);
    // Only a tool button whose parent is the main tool bar qualifies. It must not be the toolkit's
    // overflow extension button, and neither the button nor its default action may have a menu.
    if (auto* button = qobject_cast<QToolButton*>(object);
        button && qobject_cast<TMainToolbar*>(button->parentWidget()) &&
        button->objectName() != QLatin1String("qt_toolbar_ext_button") && !button->menu() &&
        !(button->defaultAction() && button->defaultAction()->menu()))
        return new TCommandButtonAccessible(button);
    return nullptr;
}

} // namespace

// The window is the parent, so this object is destroyed with it.
TAccessibleNames::TAccessibleNames(QWidget* window, TTitleBarPanel* titleBar,
                                   TMainToolbar* toolbar, TKestMDITabSet* tabSet)
    : QObject(window), m_window(window), m_titleBar(titleBar), m_toolbar(toolbar),
      m_tabSet(tabSet) {
    // A function-local static runs the lambda once per process, so building several instances does
    // not install the factories twice.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ToolbarFactory);
        QAccessible::installFactory(PanelFactory);
        QAccessible::installFactory(KestMDITabSetAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // The filter watches for WindowStateChange only to rename the maximize button.
    m_window->installEventFilter(this);
    TranslationChanged();
}

void TAccessibleNames::TranslationChanged() {
    m_titleBar->MinimizeButton()->setAccessibleName(KestLoadResString(&Access_Minimize));
    m_titleBar->CloseButton()->setAccessibleName(KestLoadResString(&Access_Close));
    // Its name depends on the window state, so it is set through the same helper that the event
    // filter uses.
    NameMaximizeButton();
    m_toolbar->setAccessibleName(KestLoadResString(&Access_Toolbar));
    m_tabSet->setAccessibleName(KestLoadResString(&Access_TabStrip));
}

void TAccessibleNames::NameMaximizeButton() {
    m_titleBar->MaximizeButton()->setAccessibleName(
        KestLoadResString(m_window->isMaximized() ? &Access_Restore : &Access_Maximize));
}

bool TAccessibleNames::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        NameMaximizeButton();
    // Returning false lets every event reach the window unchanged.
    return false;
}
