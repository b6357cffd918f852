#pragma once

#include "display/ColorScheme.h"
#include "controls/KestColor.h"
#include "display/DisplayTexts.h"

#include <QPixmap>
#include <QSize>

class QMouseEvent;
class QWidget;
class TBaseDisplay;

// What the diagram's boxes need from the window that shows them. The main window
// implements it; tests use a small fake. Every box keeps a reference to its host,
// which must outlive the box.
class IDisplayHost {
public:
    virtual ~IDisplayHost() = default;

    // Colour of a diagram element in the current visual style.
    virtual TColor GetColor(TElementType element) const = 0;
    virtual TUIStyle UIStyle() const = 0;

    // Image `index` of the window's object image list (16 x 16); a null pixmap when absent.
    virtual QPixmap ObjectImage(int index) const = 0;
    virtual QSize ObjectImageSize() const = 0;

    // The current-language words the boxes show.
    virtual const TDisplayTexts& DisplayTexts() const = 0;

    // The scrolling diagram area's content widget: parent of every box, label, icon and
    // connector, whose coordinates all geometry uses. Its font is the labels' base font.
    virtual QWidget* DiagramArea() const = 0;

    // A mouse press on a box or on any of its icon and labels, with the box it belongs to.
    virtual void OnDisplayMouseDown(TBaseDisplay* box, QMouseEvent* event) = 0;

    // Called from every box's destructor before any of its parts go, so the host can
    // forget a selected box.
    virtual void OnDestroyShape(TBaseDisplay* box) = 0;

    // Whether the clients' windows are on this desktop. Not when the manager is on another
    // machine: a window handle the manager reports names a window of that machine's display,
    // and the same number here would be some unrelated window of the user's.
    virtual bool ClientWindowsHere() const { return true; }
};
