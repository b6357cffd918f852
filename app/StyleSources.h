#pragma once

#include "display/ColorScheme.h"

class TSkinData;
class TVisualStyleData;

// What the colour scheme reads of a style's tool-bar skin and visual style (none for Modern),
// with the window colour the style takes from its skin.
TStyleSources StyleSourcesOf(const TSkinData* skin, const TVisualStyleData* visualStyle,
                             TColor windowColor);
