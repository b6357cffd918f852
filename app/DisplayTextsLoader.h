#pragma once

struct TDisplayTexts;

// Fills the words the boxes and the status line read on every refresh from the resource
// strings of the current language; each field takes the string it is named after (the view
// names come from the view commands, which the main window owns).
void LoadDisplayTexts(TDisplayTexts& t);
