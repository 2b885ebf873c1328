#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pakmodule {

// Positioned reads and writes that carry on after short transfers and
// interruptions. False on an error or, for reads, on the end of the file.
bool ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
bool WriteAt(int fd, const void* data, std::size_t count, std::uint64_t offset);

// True when `path` names the file open as `fd` (it was not removed or
// replaced since it was opened).
bool IsFileAt(int fd, const std::string& path);

// Flushes the folder that holds `path` (a full path), so that files created,
// renamed or removed in it stay so after a power cut.
bool SyncFolderOf(const std::string& path);

} // namespace pakmodule
