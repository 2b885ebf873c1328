#pragma once

#include <string>
#include <vector>

namespace platform {

// The variables a program puts in its own environment. getenv reads the
// environment without a lock, and so do glibc's resolver and every library
// that reads it on its threads; setenv and unsetenv may grow, move or shift
// it under them. So a program sets what it needs first thing in main(),
// before any thread starts, and nothing changes the environment after that.
// The programs it starts get the environment as it was before.
class StartEnvironment {
public:
    enum class Mode { KeepExisting, Overwrite };

    // Sets `name` to `value` (with KeepExisting, only when it is not set).
    // Only before the program starts its first thread.
    static void Set(const char* name, const char* value, Mode mode);

    // This program's environment with the variables set through Set as they
    // were before: the environment for a program that it starts.
    static std::vector<std::string> ForChild();
};

} // namespace platform
