/*
 * Exposes the status diagram to screen readers as a tree of pane, nets and boxes, and tells them
 * what changed. An installed factory gives the diagram area (recognised by a property), each net
 * and each box its own interface. The net and pane interfaces recompute their children from the
 * area's widgets at every query, so the tree follows what is visible now. AnnounceChanges keeps,
 * per area, each box's last name, description and position under a key built from its handles, and
 * sends added, removed and changed events against that.
 */
#include "display/DiagramAccessibility.h"

#include "display/AccessibleTextEvents.h"
#include "display/BaseDisplay.h"
#include "display/ClientDisplay.h"
#include "display/HardwareDisplay.h"
#include "display/LINClientDisplay.h"
#include "display/LINHardwareDisplay.h"
#include "display/LINNetDisplay.h"
#include "display/NetDisplay.h"
#include "display/DisplayLabel.h"
#include "localization/LocalizationResStrings.h"

#include <QAccessibleWidget>
#include <QHash>

#include <map>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Set by MarkDiagramArea and read by Factory; it is how a plain widget is recognised as the
// diagram area.
const char* const DiagramAreaProperty = "vornDiagramArea";

// The hardware box comes first, then the clients in the net's order, with hidden ones left out;
// this order fixes the child indices the net reports.
std::vector<TBaseDisplay*> NetMembers(const TNetDisplay* net) {
    std::vector<TBaseDisplay*> members;
    if (THardwareDisplay* hardware = net->Hardware(); hardware && !hardware->isHidden())
        members.push_back(hardware);
    for (TClientDisplay* client : net->Clients())
        if (!client->isHidden())
            members.push_back(client);
    return members;
}

// Nets follow the area's child order, and a net without a visible member is left out, so the pane
// never lists an empty group.
std::vector<TNetDisplay*> Nets(const QWidget* area) {
    std::vector<TNetDisplay*> nets;
    for (QObject* child : area->children())
        if (auto* net = dynamic_cast<TNetDisplay*>(child); net && !NetMembers(net).empty())
            nets.push_back(net);
    return nets;
}

// A box that is hidden or in no net yields null, and its interface then falls back to its widget
// parent.
TNetDisplay* NetOf(const TBaseDisplay* box) {
    if (QWidget* area = box->parentWidget())
        for (TNetDisplay* net : Nets(area))
            for (TBaseDisplay* member : NetMembers(net))
                if (member == box)
                    return net;
    return nullptr;
}

template <typename T> int IndexIn(const std::vector<T*>& list, const QObject* object) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == object)
            return static_cast<int>(i);
    return -1;
}

// Each row becomes "Param: value", or just the parameter when the trimmed value is empty: rows
// A="1 " and B="" give "A: 1, B".
QString JoinRows(const TInfoRows& rows) {
    QStringList lines;
    for (const TInfoRow& row : rows) {
        const QString value = row.Value.trimmed();
        lines << (value.isEmpty() ? row.Param : row.Param + QStringLiteral(": ") + value);
    }
    return lines.join(QStringLiteral(", "));
}

// The rows the box shows, then what else its view counts that is worth hearing: a section's
// marked values only (a channel's bus errors that happened), nothing when there are none.
QString Description(const TBaseDisplay& box) {
    QString text = JoinRows(box.ShownRows());
    for (const TInfoSection& section : box.ShownSections()) {
        TInfoRows marked;
        std::copy_if(section.Rows.begin(), section.Rows.end(), std::back_inserter(marked),
                     [](const TInfoRow& row) { return row.Marked; });
        // A section with no marked row adds nothing; one with marked rows adds "; Heading: "
        // followed by those rows joined as above.
        if (!marked.empty())
            text += QStringLiteral("; ") + section.Heading + QStringLiteral(": ") + JoinRows(marked);
    }
    return text;
}

// A hardware or client box: a selectable item; the selected box holds the focus.
class TBoxAccessible : public QAccessibleWidget {
public:
    explicit TBoxAccessible(TBaseDisplay* box) : QAccessibleWidget(box, QAccessible::ListItem) {}

    TBaseDisplay* Box() const { return static_cast<TBaseDisplay*>(widget()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        // Name and Description here are the texts AnnounceChanges compares to decide whether to
        // send change events.
        case QAccessible::Name:
            return Box()->Summary();
        case QAccessible::Description:
            return Description(*Box());
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.selectable = true;
        s.selected = Box()->IsSelected();
        s.focused = Box()->IsSelected();
        return s;
    }
    QAccessibleInterface* parent() const override {
        if (TNetDisplay* net = NetOf(Box()))
            return QAccessible::queryAccessibleInterface(net);
        return QAccessibleWidget::parent();
    }
    // A box is a leaf: the icon and labels it is drawn with are not offered as children.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// A net: the group of its hardware box and client boxes. Its own box is never shown, so its
// bounds are its members'.
class TNetAccessible : public QAccessibleWidget {
public:
    explicit TNetAccessible(TNetDisplay* net) : QAccessibleWidget(net, QAccessible::Grouping) {}

    TNetDisplay* Net() const { return static_cast<TNetDisplay*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // A net whose hardware is missing or is not a LIN hardware box reads as unconnected;
        // dynamic_cast of a null hardware pointer gives null too.
        auto* hardware = dynamic_cast<TLINHardwareDisplay*>(Net()->Hardware());
        if (hardware == nullptr)
            return KestLoadResString(&Access_NetUnconnected);
        std::int32_t channel = 0;
        // The channel number is asked of the driver by the hardware's handle; when the call does
        // not return LinErrOk, the name shows "?" instead.
        const bool known = LIN_GetHardwareParam(hardware->Handle(), HwParamChannelNumber,
                                                &channel, sizeof channel) == LinErrOk;
        return KestLoadResString(&Access_NetOfChannel)
            .arg(hardware->FullName(), known ? QString::number(channel) : QStringLiteral("?"));
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = Net()->parentWidget() && !Net()->parentWidget()->isVisible();
        return s;
    }
    QRect rect() const override {
        QRect bounds;
        // The union of the members' screen rectangles; uniting with the initially null QRect
        // yields the first member's rectangle.
        for (TBaseDisplay* member : NetMembers(Net()))
            bounds |= QRect(member->mapToGlobal(QPoint(0, 0)), member->size());
        return bounds;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(Net()->parentWidget());
    }
    // childCount, child and indexOfChild each rebuild NetMembers, so they agree as long as no box
    // is shown or hidden between the calls.
    int childCount() const override { return static_cast<int>(NetMembers(Net()).size()); }
    QAccessibleInterface* child(int index) const override {
        const auto members = NetMembers(Net());
        if (index < 0 || index >= static_cast<int>(members.size()))
            return nullptr;
        return QAccessible::queryAccessibleInterface(members[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? IndexIn(NetMembers(Net()), child->object()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (TBaseDisplay* member : NetMembers(Net()))
            if (QRect(member->mapToGlobal(QPoint(0, 0)), member->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(member);
        return nullptr;
    }
};

// The diagram area: its children are the nets, not the loose parts the boxes are drawn with.
class TDiagramAccessible : public QAccessibleWidget {
public:
    explicit TDiagramAccessible(QWidget* area) : QAccessibleWidget(area, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return KestLoadResString(&Access_Diagram);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(Nets(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        const auto nets = Nets(widget());
        if (index < 0 || index >= static_cast<int>(nets.size()))
            return nullptr;
        return QAccessible::queryAccessibleInterface(nets[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? IndexIn(Nets(widget()), child->object()) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (TNetDisplay* net : Nets(widget()))
            if (QAccessibleInterface* group = QAccessible::queryAccessibleInterface(net);
                group && group->rect().contains(x, y))
                return group;
        return nullptr;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    // Nets are tested before boxes, so a net is always given the grouping interface; returning
    // null leaves any other object to Qt's own factories.
    if (auto* net = dynamic_cast<TNetDisplay*>(object))
        return new TNetAccessible(net);
    if (auto* box = dynamic_cast<TBaseDisplay*>(object))
        return new TBoxAccessible(box);
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget && widget->property(DiagramAreaProperty).toBool())
        return new TDiagramAccessible(widget);
    return nullptr;
}

// What a screen reader was last told of a box, kept across rebuilds of the diagram (which make
// every box anew): a box is the same while it stands for the same channel or client.
struct TSeenBox {
    QString Name;
    QString Description;
    // The BoxKey of the net's hardware, or "none". It finds the net that now stands for the same
    // channel when the box has gone.
    QString NetKey;
    QString ParentPath;
    QString Path;
    int Index = 0;
};

QString BoxKey(TBaseDisplay* box) {
    // Keys are "h<handle>" for LIN hardware and "c<handle>@<hardware handle>" for LIN clients, so
    // client 5 on hardware 2 gives "c5@2"; any other box is keyed by its address.
    if (auto* hardware = dynamic_cast<TLINHardwareDisplay*>(box))
        return QStringLiteral("h%1").arg(hardware->Handle());
    if (auto* client = dynamic_cast<TLINClientDisplay*>(box))
        return QStringLiteral("c%1@%2").arg(client->Handle()).arg(client->HwHandle());
    return QStringLiteral("p%1").arg(reinterpret_cast<quintptr>(box));
}

} // namespace

namespace DiagramAccessibility {

void Install() {
    AccessibleTextEvents::Install();
    // The static's initialiser runs once, so repeated calls install the factory only once, while
    // AccessibleTextEvents::Install above runs on every call.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void MarkDiagramArea(QWidget* area) {
    // Factory treats a widget as the diagram area only when this property is true.
    area->setProperty(DiagramAreaProperty, true);
}

void AnnounceFocus(TBaseDisplay* box) {
    // Nothing is sent for a null box or when no assistive technology is listening.
    if (box == nullptr || !QAccessible::isActive())
        return;
    QAccessibleEvent focus(box, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void AnnounceChanges(QWidget* area) {
    // Per diagram area; an area not yet seen has said nothing, so its first boxes join nothing.
    static QHash<const QWidget*, std::map<QString, TSeenBox>> seenPerArea;
    if (!QAccessible::isActive())
        return;
    const bool first = !seenPerArea.contains(area);
    if (first)
        QObject::connect(area, &QObject::destroyed, [area] { seenPerArea.remove(area); });
    std::map<QString, TSeenBox>& seen = seenPerArea[area];
    std::map<QString, TSeenBox> now;
    QHash<QString, QString> netPaths; // the nets now, by the channel they stand for
    for (TNetDisplay* net : Nets(area)) {
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(net);
        const QString netKey = net->Hardware() ? BoxKey(net->Hardware()) : QStringLiteral("none");
        netPaths.insert(netKey, AccessibleTextEvents::PathOf(group));
        const auto members = NetMembers(net);
        for (std::size_t i = 0; i < members.size(); ++i) {
            QAccessibleInterface* item = QAccessible::queryAccessibleInterface(members[i]);
            // A member without an interface is not recorded, so if it was seen before, it is
            // reported as removed below.
            if (item == nullptr)
                continue;
            TSeenBox box{item->text(QAccessible::Name), item->text(QAccessible::Description),
                         netKey, AccessibleTextEvents::PathOf(group),
                         AccessibleTextEvents::PathOf(item), static_cast<int>(i)};
            const QString key = BoxKey(members[i]);
            const auto before = seen.find(key);
            if (before == seen.end()) {
                // A key not seen before is announced as added at its net and index.
                if (!first)
                    AccessibleTextEvents::SendChildAdded(box.ParentPath, box.Index, box.Path);
            } else {
                // A known key sends events only for the texts that differ, which covers a value
                // changed by a poll as well as a box rebuilt with other text.
                if (before->second.Name != box.Name)
                    AccessibleTextEvents::SendNameChanged(item, box.Name);
                if (before->second.Description != box.Description)
                    AccessibleTextEvents::SendDescriptionChanged(item, box.Description);
            }
            // emplace keeps the first box of a key; a later member with the same key is compared
            // and announced but not recorded.
            now.emplace(key, std::move(box));
        }
    }
    // A rebuild made every net anew: a box that left is removed from the net that now stands for
    // its channel, or from the diagram when that net went too.
    const QString areaPath =
        AccessibleTextEvents::PathOf(QAccessible::queryAccessibleInterface(area));
    for (const auto& [key, box] : seen)
        if (now.find(key) == now.end())
            AccessibleTextEvents::SendChildRemoved(netPaths.value(box.NetKey, areaPath), box.Index,
                                                   box.Path);
    seen = std::move(now);
}

} // namespace DiagramAccessibility
