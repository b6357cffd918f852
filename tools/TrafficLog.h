// Bus traffic as lines of the can-utils log format, the one candump -l writes and canplayer
// reads: "(SECONDS.MICROS) IFACE ID#DATA", one frame a line. A LIN frame's ID (0..63) takes the
// three hex digits of a standard CAN ID, the interface is "lin" and the hardware handle, and the
// time stamp is the frame's end in the channel's target time. Status messages, which CAN logs
// have no form for, take lines of their own that can-utils readers skip as malformed:
//   (0000000012.345678) lin1 status active
//   (0000000012.345678) lin1 error no-response 010# active
#pragma once

#include "linapi/VornApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// One line, without its line break.
std::string formatLogLine(const TLinRcvMsg& message);

struct LoggedFrame {
    uint64_t timeUs = 0;
    std::string interface;
    TLinMsg frame{};
};

// The frames of a log, in file order; status lines, blank lines and lines starting with '#'
// are skipped. False with *error naming the first bad line ("line 3: ...").
bool parseLog(const std::string& text, std::vector<LoggedFrame>* frames, std::string* error);

} // namespace vorn
