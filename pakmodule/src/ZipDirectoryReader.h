#pragma once

#include "pakmodule/src/ZipDirectory.h"

#include <cstdint>

namespace pakmodule {

enum class ZipReadError { None, Unreadable, NotAnArchive };

// Reads the central directory of the zip archive open as `fd`. Archives
// that span several disks, whose directory does not end where its end
// record says, or whose records do not add up are taken as not archives.
class ZipDirectoryReader {
public:
    struct Result {
        ZipReadError error = ZipReadError::None;
        ZipDirectory directory;
    };

    static Result Read(int fd);
};

} // namespace pakmodule
