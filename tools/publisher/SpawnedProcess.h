#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace publisher {

// A helper program started in a folder of its own, its output going to a log
// file; it gets SIGTERM when the thread that started it ends, and is stopped
// with `stopSignal` (then SIGKILL) when the object goes.
class SpawnedProcess {
public:
    // Throws std::runtime_error when it cannot be started.
    SpawnedProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   const std::filesystem::path& logFile, int stopSignal);
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    // Whether it has ended already.
    bool HasEnded();
    void Stop();

private:
    pid_t pid_ = -1;
    int stopSignal_;
};

} // namespace publisher
