#pragma once

#include <cstdint>

// The view mode whose values the boxes show. The view commands set dmStatus..dmHandles;
// dmNone is only the initial value of a box's remembered mode.
enum TDisplaymode { dmNone, dmStatus, dmQueues, dmMsgRate, dmFilter, dmOptions, dmHandles };

// The inner layout of a box.
enum TDisplayStyle { dsHardware, dsClient, dsNet };

// State of an on/off client option.
enum TOption { opUnknown, opError, opInactive, opActive };

// Kind of a hardware box; selects its icon.
enum THwType { htNone, htNetwork };

enum TDeviceType { dtNone, dtLIN };

// Which edges of a connector get a shadow line (a set: combine with |).
enum TShadow : std::uint8_t {
    shLeft = 1 << 0,
    shRight = 1 << 1,
    shTop = 1 << 2,
    shBottom = 1 << 3
};
using TShadows = std::uint8_t;

// How a connector's selection highlight is laid: daTop for a vertical bar (upper half,
// fading downwards), daLeft for a horizontal bar (whole length, fading to the right).
enum TDisplayAlignment { daTop, daLeft };
