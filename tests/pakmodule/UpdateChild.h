#pragma once

// Runs the update helper (support/UpdateChild.cpp) with the crash-point
// copy of the module, killed or stopped at a named place of the update.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ziptest {

struct ChildEnd {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    std::string errors; // its standard error, when ChildSetting::errorsFile was set
};

// The unprivileged user a test that runs as root has the helper run as (a
// player, whom the module lets write through links; root it does not).
inline constexpr uid_t kPlayerId = 65534;

struct ChildSetting {
    std::string crashAt;                  // PAKMODULE_CRASH_AT; none when empty
    std::vector<std::string> environment; // NAME=value, in place of the inherited ones
    std::string errorsFile;               // where its standard error goes when not empty
    bool asPlayer = false; // as kPlayerId (through setpriv) when the test runs as root
};

namespace detail {

inline std::string VariableName(const std::string& variable) {
    return variable.substr(0, variable.find('='));
}

} // namespace detail

// Starts the helper on `archive` as `setting` says: its process id, 0 when
// it did not start.
inline pid_t StartUpdateChild(const ChildSetting& setting, const QString& archive,
                              const QStringList& commands) {
    std::vector<std::string> arguments;
    if (setting.asPlayer && ::geteuid() == 0) {
        const std::string player = std::to_string(kPlayerId);
        arguments = {"/usr/bin/setpriv", "--reuid=" + player, "--regid=" + player,
                     "--clear-groups"};
    }
    arguments.insert(arguments.end(), {PAK_UPDATE_CHILD, PAK_CRASH_MODULE, archive.toStdString()});
    for (const QString& command : commands)
        arguments.push_back(command.toStdString());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> given = setting.environment;
    if (!setting.crashAt.empty())
        given.push_back("PAKMODULE_CRASH_AT=" + setting.crashAt);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string name = detail::VariableName(*variable);
        bool replaced = name == "PAKMODULE_CRASH_AT";
        for (const std::string& own : given)
            replaced = replaced || detail::VariableName(own) == name;
        if (!replaced)
            variables.emplace_back(*variable);
    }
    variables.insert(variables.end(), given.begin(), given.end());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!setting.errorsFile.empty())
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setting.errorsFile.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "the update helper did not start: " << std::strerror(spawned);
        return 0;
    }
    return pid;
}

// Waits for the helper started with `setting` to end or, with `orStop`, to
// stop itself (PAKMODULE_STOP_AT); `stopped` tells which.
inline ChildEnd WaitForUpdateChild(pid_t pid, const ChildSetting& setting, bool orStop = false,
                                   bool* stopped = nullptr) {
    ChildEnd end;
    int status = 0;
    while (::waitpid(pid, &status, orStop ? WUNTRACED : 0) < 0)
        if (errno != EINTR) {
            ADD_FAILURE() << "waiting for the update helper failed";
            return end;
        }
    if (stopped != nullptr)
        *stopped = WIFSTOPPED(status);
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    if (!setting.errorsFile.empty()) {
        std::ifstream in(setting.errorsFile, std::ios::binary);
        end.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return end;
}

// Runs the helper on `archive` as `setting` says and waits for it to end.
inline ChildEnd RunUpdateChild(const ChildSetting& setting, const QString& archive,
                               const QStringList& commands) {
    const pid_t pid = StartUpdateChild(setting, archive, commands);
    return pid > 0 ? WaitForUpdateChild(pid, setting) : ChildEnd{};
}

// Runs the helper on `archive` with PAKMODULE_CRASH_AT set to `crashAt`
// (none when empty) and waits for it to end.
inline ChildEnd RunUpdateChild(const std::string& crashAt, const QString& archive,
                               const QStringList& commands) {
    return RunUpdateChild(ChildSetting{crashAt, {}, {}}, archive, commands);
}

} // namespace ziptest
