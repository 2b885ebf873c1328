/*
 * Formats printf-style lines and echoes each to standard error. The newest 1000 lines stay in a
 * mutex-guarded queue for readers.
 */
#include "pakmodule/src/Log.h"

#include <cstdarg>
#include <cstdio>

namespace pakmodule {

void Log::LogF(const char* format, ...) {
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A first pass on a copy of the arguments only measures the text. The string is then sized,
    // and the second pass writes into it, with the +1 leaving room for the terminator.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        line.resize(static_cast<std::size_t>(length));
        std::vsnprintf(line.data(), line.size() + 1, format, args);
    }
    va_end(args);
    Write(line);
}

void Log::Write(const std::string& line) {
    std::fprintf(stderr, "[pak] %s\n", line.c_str());
    const std::lock_guard lock(mutex_);
    lines_.push_back(line);
    if (lines_.size() > kKeptLines)
        lines_.pop_front();
}

std::size_t Log::LineCount() const {
    const std::lock_guard lock(mutex_);
    return lines_.size();
}

const char* Log::Line(std::size_t index) const {
    const std::lock_guard lock(mutex_);
    return index < lines_.size() ? lines_[index].c_str() : nullptr;
}

} // namespace pakmodule
