#pragma once

// Colour helpers shared by the controls.

#include "controls/KestColor.h"

// `percent` parts colour A and 100 - percent parts colour B, channel by channel,
// each channel capped at 255. The result is explicit RGB.
TColor BlendColors(TColor colorA, TColor colorB, int percent);
