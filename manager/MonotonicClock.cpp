/*
 * Reads the monotonic clock in microseconds and arms a timerfd for an absolute deadline on that
 * same clock, so times from monotonicMicroseconds go straight to the timer.
 */
#include "manager/MonotonicClock.h"

#include <algorithm>
#include <ctime>
#include <sys/timerfd.h>

namespace vorn {

uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

void setTimerAt(int timerFd, uint64_t wakeUs, uint64_t nowUs) {
    itimerspec wake{};
    if (wakeUs) {
        wakeUs = std::max(wakeUs, nowUs + 1);
        wake.it_value.tv_sec = time_t(wakeUs / 1'000'000);
        wake.it_value.tv_nsec = long(wakeUs % 1'000'000) * 1000;
    }
    // With wakeUs 0, wake stays all zero, which disarms the timer.
    timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &wake, nullptr);
}

} // namespace vorn
