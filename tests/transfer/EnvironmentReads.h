#pragma once

#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Records the environment reads (getenv, secure_getenv) that libraries of the
// test program make while a watch is on: this file's definitions stand in
// front of glibc's, so calls from every shared library reach them first.
class EnvironmentReads {
public:
    struct Read {
        std::string name;   // the variable
        std::string caller; // the file of the code that asked
    };

    // Starts recording the reads of every thread but `owner`.
    static void Watch(std::thread::id owner);
    // Stops recording and hands over what was recorded.
    static std::vector<Read> Stop();
};

} // namespace testing_support
