#pragma once

#include "pakmodule/src/ZipEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pakmodule {

// Builds the bytes of a central directory that starts at `offset`: every
// entry's record (taken from `readDirectory` for entries read from the
// archive), then the end records (zip64 ones when the counts or offsets
// need them).
class ZipDirectoryWriter {
public:
    static std::string Build(const std::vector<const ZipEntry*>& entries,
                             const std::string& readDirectory, std::uint64_t offset,
                             const std::string& comment);
};

} // namespace pakmodule
