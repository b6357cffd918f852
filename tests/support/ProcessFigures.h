// Figures a benchmark prints beside its own: how busy the machine was, and how much processor
// time a process took, both from /proc.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace vorn::test {

// The 1, 5 and 15 minute load averages as /proc/loadavg gives them: "0.52 0.61 1.02".
inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// utime + stime of a process in seconds (/proc/PID/stat fields 14 and 15); -1 when it cannot
// be read. Ticks of the scheduler: good for seconds of use, not for single calls.
inline double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are counted from its ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    int i = 0;
    for (; i < 13 && fields >> field; ++i) {
        if (i == 11)
            utime = std::stod(field);
        if (i == 12)
            stime = std::stod(field);
    }
    if (i < 13)
        return -1;
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace vorn::test
