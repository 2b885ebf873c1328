#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <string>

namespace testing_support {

// A small tmpfs mounted on an existing folder, seen only by the thread that
// made it and the threads it starts from then on: the thread moves to a
// mount namespace of its own first, and back when the object goes, keeping
// its current folder. Needs root; Problem() says why it could not be made.
class PrivateTmpfs {
public:
    PrivateTmpfs(const std::string& folder, std::size_t bytes, bool readOnly);
    ~PrivateTmpfs();
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    // Empty once mounted.
    const std::string& Problem() const { return problem_; }

private:
    std::string folder_;
    platform::UniqueFd previousNamespace_;
    // Going back to a namespace moves the thread to its root folder.
    platform::UniqueFd currentFolder_;
    bool mounted_ = false;
    std::string problem_;
};

} // namespace testing_support
