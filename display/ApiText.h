#pragma once

#include <QString>

#include <cstddef>

// A NUL-terminated 8-bit text from the LIN API as the boxes show it. Clients on this platform
// register UTF-8 names; a name the manager cut inside a multi-byte character loses that
// character only, and text that is not UTF-8 at all is read as Latin-1, so every byte shows.
// Characters that would act instead of showing are shown as escapes (see VisibleControls).
QString ApiText(const char* text, std::size_t bufferSize);

// Controls, bidirectional and zero-width format characters and line separators as visible
// escapes (\x1B, \u202E), as vorn-client prints them, so a name can neither reorder nor hide
// text in its box.
QString VisibleControls(const QString& text);
