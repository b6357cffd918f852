#pragma once

class QWidget;
class TBaseDisplay;

// What screen readers see of the diagram. The boxes are painted from loose icons and labels,
// which on their own would reach assistive technology as dozens of nameless objects; instead
// the diagram area reports its nets as groups, each net its hardware box and client boxes,
// and every box a selectable item named by what it is and described by the rows of the view
// shown. The keyboard selection is the accessible focus.
namespace DiagramAccessibility {

// Registers the accessibility factory with Qt; later calls change nothing.
void Install();
// Makes `area` (the parent of every box) report the nets as its only children.
void MarkDiagramArea(QWidget* area);
// Tells assistive technology that the focus moved to `box` (none: nothing to say).
void AnnounceFocus(TBaseDisplay* box);
// Tells assistive technology what changed in the diagram since the last call, and only that:
// a box's new name or rows, and the boxes that joined or left (a box stays the same across
// rebuilds while it stands for the same channel or client). The first call only takes note.
void AnnounceChanges(QWidget* area);

} // namespace DiagramAccessibility
