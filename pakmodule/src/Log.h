#pragma once

#include "pakmodule/ILog.h"

#include <deque>
#include <mutex>
#include <string>

namespace pakmodule {

// The engine log: each line goes to the standard error stream and the
// newest lines stay readable through the interface.
class Log final : public ILog {
public:
    void LogF(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    std::size_t LineCount() const override;
    const char* Line(std::size_t index) const override;

    void Write(const std::string& line);

private:
    static constexpr std::size_t kKeptLines = 1000;

    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
};

} // namespace pakmodule
