#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Writes a torrent file for one file of `size` bytes named `fileName` that no
// one has: no tracker, no web seed, made-up piece hashes. A batch given it
// polls until it is stopped.
void WriteFakeTorrent(const std::string& torrentFile, const std::string& fileName,
                      std::int64_t size);

} // namespace testing_support
