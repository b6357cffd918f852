#pragma once

class QAccessibleInterface;
class QString;

// Name and description changes as the accessibility bus defines them: the event carries the new
// text. The toolkit's own bridge sends the object itself in that place, which screen readers
// reject, so its name and description events are held back here and sent again with the text;
// all other events pass on unchanged. Of the diagram's contents only a box's focus and state
// pass: the diagram tells of its boxes itself, and its loose parts are no objects of their own.
namespace AccessibleTextEvents {

// Installs the filter once; later calls change nothing.
void Install();

// Sends a name or description change of `iface` with its text, without asking the toolkit.
void SendNameChanged(QAccessibleInterface* iface, const QString& name);
void SendDescriptionChanged(QAccessibleInterface* iface, const QString& description);

// Children-changed of `parent`: the child at `index` was added or removed. The paths are the
// bus paths of the objects (PathOf), so that a removed child whose object is gone can be named.
void SendChildAdded(const QString& parentPath, int index, const QString& childPath);
void SendChildRemoved(const QString& parentPath, int index, const QString& childPath);

// The bus path of an accessible object; empty when the bus is not in use.
QString PathOf(QAccessibleInterface* iface);

} // namespace AccessibleTextEvents
