#pragma once

#include "platform/UniqueFd.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace platform {

// A regular file opened for reading pieces of it at given offsets.
class RandomAccessFile {
public:
    // Empty for a missing file and for anything that is not a regular file.
    static std::optional<RandomAccessFile> Open(const QString& path);

    quint64 size() const { return size_; }
    // Exactly `count` bytes from `offset`; empty when they are not all there.
    std::optional<std::vector<unsigned char>> read(quint64 offset, quint64 count) const;

private:
    RandomAccessFile(UniqueFd fd, quint64 size) : fd_(std::move(fd)), size_(size) {}

    UniqueFd fd_;
    quint64 size_ = 0;
};

} // namespace platform
