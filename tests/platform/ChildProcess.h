#pragma once

#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// A program started as a plain child (posix_spawn: it inherits every
// descriptor that is not close-on-exec) with pipes on its standard input and
// output. Killed and reaped when it goes, if still running.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& command) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        platform::UniqueFd inputRead(input[0]);
        platform::UniqueFd outputWrite(output[1]);
        toChild_.reset(input[1]);
        fromChild_.reset(output[0]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inputRead.get(), 0);
        posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), 1);
        std::vector<std::string> strings = command;
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            ADD_FAILURE() << "cannot start " << command[0] << ": " << std::strerror(error);
            pid_ = -1;
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    pid_t pid() const { return pid_; }

    // The next line the child writes, without its line end; empty at its end.
    std::string readLine() {
        std::string line;
        char c;
        for (;;) {
            const ssize_t got = ::read(fromChild_.get(), &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || c == '\n')
                return line;
            line += c;
        }
    }

    void closeInput() { toChild_.reset(); }
    void kill(int signal) { ::kill(pid_, signal); }

    // Reaps the child; its wait status.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    platform::UniqueFd toChild_;
    platform::UniqueFd fromChild_;
};
