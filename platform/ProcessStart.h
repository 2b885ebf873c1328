#pragma once

#include <string>
#include <vector>

namespace platform {

// The Qt-free form of StartDetached (DetachedProcess.h), with the same rules:
// `program` is started with `arguments` as its argument vector (no shell, no
// quoting) in a session of its own, inheriting the environment and the
// standard input, output and error but no other descriptor. A program path
// holding a slash is taken from the current folder; a bare name is looked up
// on PATH; a program text with a double quote is refused. `workingDir`, when
// not empty, becomes the program's current folder. True once the program
// runs; false (and logged) when it could not be started, with the reason in
// `error`.
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDir = std::string(), long long* pid = nullptr,
                          std::string* error = nullptr);

// StartDetachedProgram that passes `inherited` on to the program: those
// descriptors stay open in it under their numbers (for this start only: they
// may be close-on-exec here), and each "NAME=value" of `variables` is added
// to its environment.
bool StartDetachedProgramPassing(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::string& workingDir, const std::vector<int>& inherited,
                                 const std::vector<std::string>& variables,
                                 long long* pid = nullptr, std::string* error = nullptr);

// Runs `program` as a child of this process, found and started as
// StartDetachedProgram does but in our session, and waits for its end.
// True once it ran, with its wait status in `waitStatus`; false (logged,
// the reason in `error`) when it could not be started.
bool RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingDir, int* waitStatus, std::string* error = nullptr);

// `program` as StartDetachedProgram finds it: an absolute path, or empty when
// a bare name is not an executable file on PATH.
std::string ResolveProgramPath(const std::string& program);

} // namespace platform
