/*
 * Appends one line per request to a log file, or to standard output when no path was given, and
 * serialises writers with a mutex.
 */
#include "RequestLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace publisher {

RequestLog::RequestLog(const std::string& path) {
    if (path.empty()) {
        return;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open the request log " + path + ": " +
                                 std::strerror(errno));
    }
    // Only a descriptor opened here is closed by the destructor; standard output is left open.
    ownsFd_ = true;
}

RequestLog::~RequestLog() {
    if (ownsFd_ && ::close(fd_) != 0) {
        std::perror("publisher: closing the request log");
    }
}

void RequestLog::Write(const std::string& requestLine, const std::string* range) {
    std::string line = requestLine + "\tRange: " + (range ? *range : std::string("-")) + "\n";
    // The lock covers the whole write loop, so lines written through this log never interleave.
    // Partial writes continue where they stopped and EINTR is retried. Any other failure drops the
    // rest of the line.
    const std::lock_guard lock(mutex_);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::perror("publisher: writing the request log");
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace publisher
