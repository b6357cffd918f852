#pragma once

#include <cstdint>

namespace vorn {

// Microseconds of the monotonic clock: the manager's time base.
uint64_t monotonicMicroseconds();

} // namespace vorn
