#pragma once

#include "platform/UniqueFd.h"

#include <string>

namespace platform {

// A named mutex shared by all processes of the user. It exists while any
// handle to it is open, in this process or another one; a process that ends,
// however it ends, lets go of its handles. Nothing here waits for ownership:
// the programs only ask whether the name was taken already.
//
// Each handle is its own open lock file in the user's runtime folder holding
// a shared lock; creating a handle first tries an exclusive lock on its fresh
// descriptor, which fails exactly when another handle holds the name. The
// descriptor is close-on-exec, so programs we start never hold the name.
class NamedMutex {
public:
    // Opens a handle to the mutex `name` (any text; it never leaves the
    // runtime folder). On failure the handle is invalid and says the name
    // did not exist; the reason is logged.
    static NamedMutex Create(const std::string& name);

    NamedMutex() = default;
    NamedMutex(NamedMutex&&) noexcept = default;
    NamedMutex& operator=(NamedMutex&&) noexcept = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex() = default;

    bool isValid() const { return fd_.valid(); }
    // True when another handle held the name when this one was created.
    bool alreadyExisted() const { return existed_; }
    // Lets go of this handle; the mutex lives on while other handles exist.
    void close() { fd_.reset(); }

    // The lock file name used for `name` inside the runtime folder.
    static std::string FileNameFor(const std::string& name);

private:
    NamedMutex(UniqueFd fd, bool existed) : fd_(std::move(fd)), existed_(existed) {}

    UniqueFd fd_;
    bool existed_ = false;
};

} // namespace platform
