#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// A program started for a test, with its standard output on a pipe; ended
// (SIGTERM, then waited for) when the object goes.
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, without its line end; nullopt when
    // none came in time or the program closed its output.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
};

} // namespace testing_support
