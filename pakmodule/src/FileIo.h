#pragma once

#include <cstddef>
#include <cstdint>

namespace pakmodule {

// Positioned reads and writes that carry on after short transfers and
// interruptions. False on an error or, for reads, on the end of the file.
bool ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
bool WriteAt(int fd, const void* data, std::size_t count, std::uint64_t offset);

} // namespace pakmodule
