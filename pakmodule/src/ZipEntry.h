#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pakmodule {

// One file of a zip archive, as its central directory describes it.
struct ZipEntry {
    std::string name;                    // as stored
    std::optional<std::string> safeName; // empty for names never exposed (see PakPath)
    bool isFolder = false;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
    // Where the entry's bytes (local header, data, data descriptor) end in
    // the file; set by ZipLayout::MeasureExtents and by ZipEntryWriter.
    std::uint64_t extentEnd = 0;
    // The entry's central directory record, byte for byte: for an entry read
    // from an archive, where it lies in the directory bytes that were read
    // (ZipDirectory::tail); for an entry written here, the record itself.
    std::uint64_t recordOffset = 0;
    std::uint32_t recordSize = 0;
    std::string centralRecord;
};

} // namespace pakmodule
