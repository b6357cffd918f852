#pragma once

#include <QString>

#include <cstddef>

// A NUL-terminated 8-bit text from the LIN API as the boxes show it. Clients on this platform
// register UTF-8 names; a name the manager cut inside a multi-byte character at the end of a
// full buffer loses that character only. Every other byte that is not part of a UTF-8
// character shows as \xHH and a backslash as \\, as vorn-client --state prints them, so a
// name can pass neither for another name nor for an escape. Characters that would act instead
// of showing are shown as escapes (see VisibleControls).
QString ApiText(const char* text, std::size_t bufferSize);

// Controls, bidirectional and zero-width format characters and line separators as visible
// escapes (\x1B, \u202E), as vorn-client prints them, so a name can neither reorder nor hide
// text in its box.
QString VisibleControls(const QString& text);
