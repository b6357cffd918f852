#pragma once

class QWidget;

// A widget learns that the pointer left it only from pointer motion it sees. A menu that held
// the pointer's grab, or a window that moved or resized under a still pointer, leaves it drawn
// hot; this ends that look unless the pointer really is over the widget. It runs once the
// events already queued are handled, when the widget's geometry is final.
void EndHoverUnlessPointed(QWidget* AWidget);
