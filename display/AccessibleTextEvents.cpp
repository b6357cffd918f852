#include "display/AccessibleTextEvents.h"

#include "display/BaseDisplay.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>
#include <QWidget>

namespace {

// The toolkit's connection to the accessibility bus, by the name it gives it.
QDBusConnection Bus() {
    return QDBusConnection(QStringLiteral("a11y"));
}

const QString ObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");

void SendObjectEvent(const QString& path, const QString& signal, const QString& kind, int detail1,
                     const QVariant& data) {
    QDBusConnection bus = Bus();
    if (path.isEmpty() || !bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createSignal(path, ObjectEvents, signal);
    message.setArguments({kind, detail1, 0, QVariant::fromValue(QDBusVariant(data)), QVariantMap()});
    bus.send(message);
}

// A reference to an object on the bus: its connection's name and its path.
QVariant ObjectReference(const QString& path) {
    QDBusArgument reference;
    reference.beginStructure();
    reference << Bus().baseService() << QDBusObjectPath(path);
    reference.endStructure();
    return QVariant::fromValue(reference);
}

// The diagram area's contents reach assistive technology through the diagram's own events
// (children-changed when a box joins or leaves, name and description changes, the focus): the
// toolkit's events for them would speak of objects the diagram never offers (the labels, icons
// and connectors a box is drawn with) or that a rebuild has just freed. Only the focus and the
// state of a box pass.
bool HeldBack(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget == nullptr)
        return false;
    bool inDiagram = false;
    for (QWidget* up = widget->parentWidget(); up && !inDiagram; up = up->parentWidget())
        inDiagram = up->property("vornDiagramArea").toBool();
    if (!inDiagram)
        return false;
    const bool box = dynamic_cast<TBaseDisplay*>(widget) != nullptr;
    const QAccessible::Event type = event->type();
    return !(box && (type == QAccessible::Focus || type == QAccessible::StateChanged));
}

QAccessible::UpdateHandler Previous = nullptr;

void Filter(QAccessibleEvent* event) {
    const QAccessible::Event type = event->type();
    if (HeldBack(event))
        return;
    if (type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged) {
        if (QAccessibleInterface* iface = event->accessibleInterface()) {
            if (type == QAccessible::NameChanged)
                AccessibleTextEvents::SendNameChanged(iface, iface->text(QAccessible::Name));
            else
                AccessibleTextEvents::SendDescriptionChanged(iface,
                                                             iface->text(QAccessible::Description));
        }
        return;
    }
    if (Previous) {
        Previous(event);
        return;
    }
    // The toolkit hands an event to its bridge only when no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(Filter);
}

} // namespace

namespace AccessibleTextEvents {

void Install() {
    static const bool installed = [] {
        Previous = QAccessible::installUpdateHandler(Filter);
        return true;
    }();
    (void)installed;
}

QString PathOf(QAccessibleInterface* iface) {
    if (iface == nullptr || !iface->isValid() || !QAccessible::isActive())
        return {};
    if (iface->role() == QAccessible::Application)
        return QStringLiteral("/org/a11y/atspi/accessible/root");
    return QStringLiteral("/org/a11y/atspi/accessible/") +
           QString::number(QAccessible::uniqueId(iface));
}

void SendNameChanged(QAccessibleInterface* iface, const QString& name) {
    SendObjectEvent(PathOf(iface), QStringLiteral("PropertyChange"),
                    QStringLiteral("accessible-name"), 0, name);
}

void SendDescriptionChanged(QAccessibleInterface* iface, const QString& description) {
    SendObjectEvent(PathOf(iface), QStringLiteral("PropertyChange"),
                    QStringLiteral("accessible-description"), 0, description);
}

void SendChildAdded(const QString& parentPath, int index, const QString& childPath) {
    SendObjectEvent(parentPath, QStringLiteral("ChildrenChanged"), QStringLiteral("add"), index,
                    ObjectReference(childPath));
}

void SendChildRemoved(const QString& parentPath, int index, const QString& childPath) {
    SendObjectEvent(parentPath, QStringLiteral("ChildrenChanged"), QStringLiteral("remove"), index,
                    ObjectReference(childPath));
}

} // namespace AccessibleTextEvents
