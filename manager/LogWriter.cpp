/*
 * Formats log lines and writes them to stderr, using the journal form only when stderr is the
 * stream that JOURNAL_STREAM names.
 */
#include "manager/LogWriter.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

bool isJournalStream(int fd, const char* journalStream) {
    if (!journalStream) {
        return false;
    }
    uintmax_t device = 0, inode = 0;
    int consumed = 0;
    // %n records how many characters were parsed, so any text after the inode makes the check
    // fail.
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%n", &device, &inode, &consumed) !=
            2 ||
        journalStream[consumed] != '\0') {
        return false;
    }
    struct stat status {};
    return ::fstat(fd, &status) == 0 && uintmax_t(status.st_dev) == device &&
           uintmax_t(status.st_ino) == inode;
}

std::string formatLogLine(LogLevel level, const std::string& text, bool journal,
                          const timespec& now) {
    if (journal) {
        // The journal adds the time and program name itself, so only the priority goes in front:
        // Info gives "<6>text".
        return "<" + std::to_string(static_cast<int>(level)) + ">" + text + "\n";
    }
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    char millis[8];
    // A tv_nsec of 123456789 gives ".123".
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(now.tv_nsec / 1'000'000 % 1000));
    return std::string(stamp) + millis + " vorn-manager: " + text + "\n";
}

void writeLogLine(LogLevel level, const std::string& text) {
    // Decided once: where stderr goes does not change while the manager runs.
    static const bool journal = isJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
    timespec now{};
    // Wall-clock time, since the stamp shows the local time of day.
    clock_gettime(CLOCK_REALTIME, &now);
    std::fputs(formatLogLine(level, text, journal, now).c_str(), stderr);
    std::fflush(stderr);
}

} // namespace vorn
