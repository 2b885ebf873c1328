#pragma once

#include "platform/FileVersion.h"

#include <optional>

namespace platform {

class RandomAccessFile;

// Owner and type of the note in which our builds record their file version;
// its content is the four 16-bit parts in the file's byte order.
inline constexpr char kVersionNoteOwner[] = "TAVRO";
inline constexpr quint32 kVersionNoteType = 1;

// The file version from the version note in one of the note sections of an
// ELF file (32- or 64-bit, either byte order). Every offset is checked; a
// malformed file or one without the note gives nothing.
std::optional<FileVersion> ReadElfFileVersion(const RandomAccessFile& file);

} // namespace platform
