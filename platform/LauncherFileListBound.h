#pragma once

#include <cstddef>

namespace platform {

// The largest launcher file list "minilauncher.lst" that any program reads.
// A real list names a few dozen files in a few KiB; its readers keep the
// whole document in memory, so a list far beyond that is refused before it
// is parsed rather than let it take hundreds of MiB, and the mini downloader
// downloads no more of it than that.
inline constexpr std::size_t kMaxLauncherFileListBytes = 1 << 20;

} // namespace platform
