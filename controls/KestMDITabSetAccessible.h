// What assistive technology reads of a TKestMDITabSet: a page tab list whose tabs are page tabs
// named by their text, the selected one marked, each one selectable by its press action. The
// strip paints its tabs itself, so without this a screen reader sees one nameless area.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The accessibility factory for tab sets; install once with QAccessible::installFactory.
QAccessibleInterface* KestMDITabSetAccessibleFactory(const QString& className, QObject* object);
