// What the monitor asks of the LIN API, for the benchmarks that measure it.
#pragma once

#include "linapi/VornApi.h"

#include <cstddef>
#include <string>

namespace vorn::bench {

// The benchmarks' manager: eight devices of two channels.
std::string sixteenChannelConfig();

// Registers or removes clients of this process (spread over the sixteen
// channels) until there are count of them; returns how many there are.
size_t useClients(size_t count);

// What the monitor asks in an unchanged poll in the Msg.Rate view: the
// service check, the change test over every client and channel handle, then
// the values of each channel box and each client box. Returns the calls made.
int unchangedPoll();

} // namespace vorn::bench
