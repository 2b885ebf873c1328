#pragma once

#include "pakmodule/IArchive.h"

namespace engine {

// Owns an archive from OpenArchive until Close, which answers whether its
// changes were saved. An archive still open when the holder goes is closed
// then, and a failure to save is logged.
class ScopedArchive {
public:
    explicit ScopedArchive(IArchive* archive = nullptr) : archive_(archive) {}
    ~ScopedArchive();
    ScopedArchive(ScopedArchive&& other) noexcept;
    ScopedArchive& operator=(ScopedArchive&& other) noexcept;
    ScopedArchive(const ScopedArchive&) = delete;
    ScopedArchive& operator=(const ScopedArchive&) = delete;

    IArchive* Get() const { return archive_; }
    explicit operator bool() const { return archive_ != nullptr; }
    // Saves and releases; false when the changes could not be saved or
    // there was no archive.
    [[nodiscard]] bool Close();

private:
    IArchive* archive_;
};

} // namespace engine
