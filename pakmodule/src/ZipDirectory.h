#pragma once

#include "pakmodule/src/ZipEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pakmodule {

// The central directory of a zip archive. Every entry's data lies before
// `directoryOffset`; from there to the end of the file (`tail`) follow the
// directory and its end records.
struct ZipDirectory {
    std::vector<ZipEntry> entries;
    std::uint64_t directoryOffset = 0;
    std::uint64_t fileSize = 0;
    std::string comment;
    std::string tail;
};

} // namespace pakmodule
