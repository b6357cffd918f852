/*
 * An event filter on the whole application that catches key presses meant for any widget in the
 * main form before that widget sees them. Each press is offered to three handlers in turn, and the
 * first that takes it ends the chain. The handlers are Tab and Escape for the selection, the
 * context-menu key for a popup, and a bare letter for a view. The selection, menus and commands it
 * acts on are held by reference, so they must outlive this object, which belongs to the form.
 */
#include "app/KeyboardPreview.h"

#include "app/CommandSet.h"
#include "app/DiagramSelection.h"
#include "app/PopupMenus.h"
#include "display/BaseDisplay.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <algorithm>
#include <iterator>
#include <utility>

TKeyboardPreview::TKeyboardPreview(QWidget& form, QWidget& diagramArea,
                                   TDiagramSelection& selection, TPopupMenus& menus,
                                   TCommandSet& commands)
    : QObject(&form), m_form(form), m_diagramArea(diagramArea), m_selection(selection),
      m_menus(menus), m_commands(commands) {
    // Filtering at the application level shows the filter every object's events before the target
    // gets them. IsForForm then lets every other top-level window's keys pass.
    qApp->installEventFilter(this);
}

bool TKeyboardPreview::IsForForm(QObject* watched) const {
    // A dialog opened from the form is a window of its own, so its keys fail this test and reach
    // the dialog unchanged. Objects that are not widgets give false.
    const auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget->window() == &m_form;
}

bool TKeyboardPreview::eventFilter(QObject* watched, QEvent* event) {
    // The platform follows the context-menu key with a context-menu request of its own; the
    // key has been answered already, so the request must not open a second menu.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
        return IsForForm(watched);
    if (event->type() != QEvent::KeyPress || !IsForForm(watched))
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // The order matters: Tab and Escape go to FormShortCut first, so no letter or menu handler
    // sees them.
    return FormShortCut(key) || FormKeyDown(key) || FormKeyPress(key);
}

bool TKeyboardPreview::FormShortCut(const QKeyEvent& key) {
    // Shift+Tab normally arrives as Key_Backtab; Key_Tab with Shift held is also accepted for
    // input that reports it that way.
    const bool shift = key.modifiers() & Qt::ShiftModifier;
    if (key.key() == Qt::Key_Tab && !shift) {
        m_selection.SelectNext();
        return true;
    }
    if (key.key() == Qt::Key_Backtab || (key.key() == Qt::Key_Tab && shift)) {
        m_selection.SelectPrevious();
        return true;
    }
    if (key.key() == Qt::Key_Escape) {
        m_selection.SelectDisplay(nullptr);
        return true;
    }
    return false;
}

bool TKeyboardPreview::FormKeyDown(const QKeyEvent& key) {
    if (key.key() != Qt::Key_Menu)
        return false;
    TBaseDisplay* box = m_selection.Selected();
    if (!box) {
        // With nothing selected, the main menu opens 5 pixels inside the diagram area's top-left
        // corner, mapped to screen coordinates.
        m_menus.PopupMain(m_diagramArea.mapToGlobal(QPoint(5, 5)));
        return true;
    }
    // The box's own position read in the diagram area's coordinates. For example, a box at (10,
    // 20) that is 40 high opens its menu at (10, 60).
    const QPoint bottomLeft(box->x(), box->y() + box->height());
    // Any other kind of box has no menu; the key is then left alone.
    return m_menus.PopupFor(box, m_diagramArea.mapToGlobal(bottomLeft));
}

std::array<std::pair<char16_t, QAction*>, 6> TKeyboardPreview::ViewKeys(const TCommandSet& commands) {
    // The letters are fixed and are not translated, so the same key picks the same view in every
    // language.
    return {{
        {u'F', commands.ViewFilter},
        {u'H', commands.ViewHandles},
        {u'O', commands.ViewOptions},
        {u'Q', commands.ViewQueues},
        {u'R', commands.ViewMsgRate},
        {u'S', commands.ViewStatus},
    }};
}

bool TKeyboardPreview::FormKeyPress(const QKeyEvent& key) {
    // Shift is not in this mask, so Shift+F also picks a view, because the text is upper-cased
    // below.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text().toUpper();
    // Keys without text, such as arrows, give an empty string, and composed input can give more
    // than one character; neither picks a view.
    if (text.size() != 1)
        return false;
    const auto views = ViewKeys(m_commands);
    const auto view = std::find_if(std::begin(views), std::end(views),
                                   [&](const auto& entry) { return entry.first == text.at(0); });
    if (view == std::end(views))
        return false;
    // Exactly what the command does when chosen: the view mode, a refresh, the check mark.
    view->second->trigger();
    return true;
}
