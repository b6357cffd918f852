#pragma once

#include <QString>

// The window and the diagram name Windows faces ("Segoe UI", "Tahoma") whose widths their
// labels are laid out for. The program maps those names to the closest installed faces with
// a fontconfig file of its own (resources/fonts/fonts.conf), loaded into the process's
// fontconfig configuration on top of the system's. The system and user configuration stay
// untouched.
//
// Must run before the GUI application exists: the toolkit reads fontconfig's configuration
// when it first lists the fonts. Returns an empty string on success, else what failed; the
// program then runs with the system's fonts.
QString LoadFontAliases();
