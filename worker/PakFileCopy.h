#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <span>

namespace pakcopy {

// Called after each block of a copy with the bytes copied so far and the
// packed file's size.
using BlockDone = std::function<void(quint64 copied, quint64 size)>;

// Copies the packed file `source` of a mounted pak to the file `target`
// (created or truncated; its folder must exist) through `buffer`: a file that
// fits the buffer in one read, a larger one block by block. An empty packed
// file gives an empty target. The target is held against other writers and
// readers while it is written (filelock). False, with `reason` set, when the
// packed file does not open or reads short, or the target cannot be opened,
// is in use or cannot be written.
bool CopyFileOutOfPak(const QString& source, const QString& target, std::span<char> buffer,
                      QString* reason, const BlockDone& blockDone = {});

} // namespace pakcopy
