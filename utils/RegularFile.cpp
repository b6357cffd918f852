/*
 * Opens the path without blocking, checks through fstat that it is a regular file no larger than
 * maxBytes, then reads it in 64 KiB chunks until end of file, stopping at the first problem. Every
 * failure clears the content and sets *why; on success *why is left untouched.
 */
#include "utils/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

bool readRegularFile(const std::string& path, size_t maxBytes, std::string* content,
                     std::string* why) {
    // Cleared first, so nothing from an earlier call survives.
    content->clear();
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    std::string problem;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = S_ISDIR(info.st_mode) ? "a folder, not a regular file" : "not a regular file";
    } else if (size_t(info.st_size) > maxBytes) {
        problem = "larger than " + std::to_string(maxBytes) + " bytes";
    }
    // The size is checked again while reading: the file may grow after fstat.
    char buffer[64 * 1024];
    // Interrupted reads are retried; the loop ends at end of file or as soon as a problem is
    // recorded.
    while (problem.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = std::string("cannot read: ") + std::strerror(errno);
        } else if (n == 0) {
            break;
        } else if (content->size() + size_t(n) > maxBytes) {
            problem = "larger than " + std::to_string(maxBytes) + " bytes";
        } else {
            content->append(buffer, size_t(n));
        }
    }
    ::close(fd);
    if (!problem.empty()) {
        content->clear();
        *why = problem;
        return false;
    }
    return true;
}

} // namespace vorn
