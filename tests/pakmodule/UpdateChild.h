#pragma once

// Runs the update helper (support/UpdateChild.cpp) with the crash-point
// copy of the module, stopped at a named place of the update.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ziptest {

struct ChildEnd {
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
};

// Runs the helper on `archive` with PAKMODULE_CRASH_AT set to `crashAt`
// (none when empty) and waits for it to end.
inline ChildEnd RunUpdateChild(const std::string& crashAt, const QString& archive,
                               const QStringList& commands) {
    std::vector<std::string> arguments{PAK_UPDATE_CHILD, PAK_CRASH_MODULE, archive.toStdString()};
    for (const QString& command : commands)
        arguments.push_back(command.toStdString());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "PAKMODULE_CRASH_AT=", 19) != 0)
            variables.emplace_back(*variable);
    if (!crashAt.empty())
        variables.push_back("PAKMODULE_CRASH_AT=" + crashAt);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    ChildEnd end;
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
    if (spawned != 0) {
        ADD_FAILURE() << "the update helper did not start: " << std::strerror(spawned);
        return end;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            ADD_FAILURE() << "waiting for the update helper failed";
            return end;
        }
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

} // namespace ziptest
