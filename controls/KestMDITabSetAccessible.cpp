/*
 * Builds what assistive technology sees of a tab strip: a factory wraps each TKestMDITabSet in a
 * list interface, and the children of that list are the tabs currently shown. A child interface is
 * made the first time it is asked for, registered with QAccessible and cached in a hash by tab ID.
 * Before a new one is made, cached entries whose tab is no longer shown are deleted. Each tab
 * interface finds its tab again on every query by looking up its ID among the shown tabs, so
 * reordering keeps it on the same tab. The strip is held through a QPointer, so queries made after
 * it is destroyed give empty answers.
 */
#include "controls/KestMDITabSetAccessible.h"

#include "controls/KestMDITabSet.h"
#include "controls/KestMDITabs.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {

// Only the tabs that fit are drawn; they are the first VisibleTabs() of the collection.
int ShownTabs(const TKestMDITabSet* tabSet) {
    // VisibleTabs is counted at the last paint, so after tabs are removed it can be larger than
    // Count; taking the minimum keeps every index inside the collection.
    return std::min(tabSet->VisibleTabs(), tabSet->Tabs().Count());
}

// One tab, known by its identity so that it stays the same tab when the tabs are reordered.
class TTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TTabAccessible(TKestMDITabSet* tabSet, int tabID) : m_tabSet(tabSet), m_tabID(tabID) {}

    // Looks up the tab on every call, so a tab that was closed or pushed past the visible ones
    // makes this return nullptr, and isValid, text and state follow.
    TKestMDITab* Tab() const {
        if (!m_tabSet)
            return nullptr;
        const TKestMDITabs& tabs = m_tabSet->Tabs();
        for (int i = 0; i < ShownTabs(m_tabSet); ++i)
            if (tabs.Items(i)->ID() == m_tabID)
                return tabs.Items(i);
        return nullptr;
    }

    bool isValid() const override { return Tab() != nullptr; }
    // The tab is not a QObject, so no object backs this interface; the tab is known only by its
    // ID.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    // Asked again each time rather than stored, so once the strip is gone this returns nullptr and
    // window() follows.
    QAccessibleInterface* parent() const override {
        return m_tabSet ? QAccessible::queryAccessibleInterface(m_tabSet.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        TKestMDITab* tab = Tab();
        // Only the name is answered; every other text kind is empty.
        return tab && t == QAccessible::Name ? tab->Text() : QString();
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        TKestMDITab* tab = Tab();
        if (!tab) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = tab == m_tabSet->SelectedTab();
        return s;
    }

    QRect rect() const override {
        TKestMDITab* tab = Tab();
        if (!tab)
            return {};
        // TabRects may recompute the rectangles first. Its edges are exclusive, so Left 5 and
        // Right 80 give a width of 75. The corner is mapped to screen coordinates, which is what
        // accessibility clients expect.
        const TKestMDITabSet::TTabRect r = m_tabSet->TabRects()[static_cast<size_t>(tab->Index())];
        const QPoint topLeft = m_tabSet->mapToGlobal(QPoint(r.Left, r.Top));
        return QRect(topLeft, QSize(r.Right - r.Left, r.Bottom - r.Top));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The action interface is the only extra interface offered; every other kind gets nullptr.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Any action name other than the press action is ignored, as is a tab that has gone.
        if (TKestMDITab* tab = Tab(); tab && name == pressAction())
            tab->Select(true);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TKestMDITabSet> m_tabSet;
    int m_tabID;
};

class TTabSetAccessible : public QAccessibleWidget {
public:
    explicit TTabSetAccessible(TKestMDITabSet* tabSet)
        : QAccessibleWidget(tabSet, QAccessible::PageTabList) {}

    ~TTabSetAccessible() override {
        // The registered tab interfaces are deleted together with the list.
        for (QAccessible::Id id : std::as_const(m_tabInterfaces))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The widget is always the tab set given to the constructor.
    TKestMDITabSet* TabSet() const { return static_cast<TKestMDITabSet*>(widget()); }

    int childCount() const override { return ShownTabs(TabSet()); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The cache is looked up by identity rather than position, so a tab that moved keeps its
        // interface.
        const int tabID = TabSet()->Tabs().Items(index)->ID();
        if (auto found = m_tabInterfaces.constFind(tabID); found != m_tabInterfaces.constEnd())
            return QAccessible::accessibleInterface(*found);
        // Stale entries are pruned only here, when a new interface has to be made.
        ForgetClosedTabs();
        auto* tab = new TTabAccessible(TabSet(), tabID);
        // The hash keeps the registered id so that the interface can be found and deleted later.
        m_tabInterfaces.insert(tabID, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares pointers. Calling child() for each index also creates the interfaces of every
        // shown tab along the way.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // x and y are screen coordinates, the same ones rect() returns.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* tab = child(i); tab->rect().contains(x, y))
                return tab;
        return nullptr;
    }

private:
    void ForgetClosedTabs() const {
        for (auto it = m_tabInterfaces.begin(); it != m_tabInterfaces.end();) {
            // An interface is dropped once its tab is no longer among the shown tabs.
            if (QAccessible::accessibleInterface(*it)->isValid()) {
                ++it;
            } else {
                QAccessible::deleteAccessibleInterface(*it);
                it = m_tabInterfaces.erase(it);
            }
        }
    }

    // Mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_tabInterfaces; // tab identity -> registered interface
};

} // namespace

QAccessibleInterface* KestMDITabSetAccessibleFactory(const QString&, QObject* object) {
    // Other objects get nullptr, which leaves them to other factories.
    if (auto* tabSet = qobject_cast<TKestMDITabSet*>(object))
        return new TTabSetAccessible(tabSet);
    return nullptr;
}
