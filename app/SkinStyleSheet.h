#pragma once

#include "app/SkinData.h"

#include <QString>

// A Qt style sheet that gives the tool bar, its buttons, the menus and the status bar the
// skin's colours: tool bar and status bar bodies and texts, the tool-bar item states (hot,
// pushed, checked, checked and hot, disabled), the popup body and border, the highlighted menu
// item and the separators. Entries the skin leaves at clNone are left out, so the widget
// style's own colour applies there.
QString SkinStyleSheet(const TSkinData& skin);
