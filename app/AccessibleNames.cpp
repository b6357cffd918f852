#include "app/AccessibleNames.h"

#include "app/MainToolbar.h"
#include "app/TitleBarPanel.h"
#include "controls/KestMDITabSet.h"
#include "controls/KestMDITabSetAccessible.h"
#include "localization/LocalizationResStrings.h"

#include <QAccessibleWidget>
#include <QEvent>

namespace {

// Qt's own tool bar interface takes its name once, from the window title; this one reads the
// accessible name each time, so it follows language changes.
QAccessibleInterface* ToolbarFactory(const QString&, QObject* object) {
    if (auto* toolbar = dynamic_cast<TMainToolbar*>(object))
        return new QAccessibleWidget(toolbar, QAccessible::ToolBar);
    return nullptr;
}

} // namespace

TAccessibleNames::TAccessibleNames(QWidget* window, TTitleBarPanel* titleBar,
                                   TMainToolbar* toolbar, TKestMDITabSet* tabSet)
    : QObject(window), m_window(window), m_titleBar(titleBar), m_toolbar(toolbar),
      m_tabSet(tabSet) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ToolbarFactory);
        QAccessible::installFactory(KestMDITabSetAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    m_window->installEventFilter(this);
    TranslationChanged();
}

void TAccessibleNames::TranslationChanged() {
    m_titleBar->MinimizeButton()->setAccessibleName(KestLoadResString(&Access_Minimize));
    m_titleBar->CloseButton()->setAccessibleName(KestLoadResString(&Access_Close));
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
    return false;
}
