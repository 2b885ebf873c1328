/*
 * Starts a program with posix_spawnp, its standard output duplicated onto the write end of a pipe,
 * and keeps only the read end. ReadLine pulls bytes from that end into a buffer and hands out
 * whole lines within a time limit. The destructor sends SIGTERM, reaps the child and closes the
 * read end.
 */
#include "tests/transfer/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    // With O_CLOEXEC neither end reaches the child except through the dup2 onto its standard
    // output, which clears the flag on the new descriptor.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // posix_spawnp returns an error number instead of setting errno, hence strerror(rc) below.
    const int rc = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    output_ = pipeFds[0];
    if (rc != 0) {
        ::close(output_);
        throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(rc));
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // waitpid is retried when a signal interrupts it, so the child is reaped.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Lines already buffered are returned before any wait; a partial last line stays buffered.
        if (const auto newline = buffered_.find('\n'); newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd watch{output_, POLLIN, 0};
        // A time-out or an interrupted poll loops back, where the time left is taken again and
        // ends the call once it reaches 0.
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[256];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        // 0 means the program closed its output; a negative count is a read error; either ends the
        // call.
        if (got <= 0) {
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace testing_support
