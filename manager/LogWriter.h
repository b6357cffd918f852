// Where the manager's log lines go and how they look. Under systemd, stderr is a stream to the
// journal, which stamps every line with the time and the program itself and reads a "<N>"
// prefix as the line's priority; on a terminal or in a file each line carries its own time
// and the program's name.
#pragma once

#include <ctime>
#include <string>

namespace vorn {

// The syslog priorities the journal understands.
enum class LogLevel : int { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// True when FD is the stream JOURNAL_STREAM ("<device>:<inode>", as systemd sets it for the
// service's output) names; a redirected stderr in a child of the service is not.
bool isJournalStream(int fd, const char* journalStream);

std::string formatLogLine(LogLevel level, const std::string& text, bool journal,
                          const timespec& now);

// Writes one line to stderr in the form that suits where stderr goes.
void writeLogLine(LogLevel level, const std::string& text);

} // namespace vorn
