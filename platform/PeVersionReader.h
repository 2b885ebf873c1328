#pragma once

#include "platform/FileVersion.h"

#include <optional>

namespace platform {

class RandomAccessFile;

// The file version from the fixed information (signature 0xFEEF04BD) of the
// version resource (type 16, name 1, first language) of a Windows PE file,
// 32- or 64-bit. Every offset is checked; a malformed file gives nothing.
std::optional<FileVersion> ReadPeFileVersion(const RandomAccessFile& file);

} // namespace platform
