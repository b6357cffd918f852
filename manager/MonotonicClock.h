#pragma once

#include <cstdint>

namespace vorn {

// Microseconds of the monotonic clock: the manager's time base.
uint64_t monotonicMicroseconds();

// Arms a CLOCK_MONOTONIC timerfd to fire once at wakeUs (not before nowUs);
// wakeUs 0 disarms it.
void setTimerAt(int timerFd, uint64_t wakeUs, uint64_t nowUs);

} // namespace vorn
