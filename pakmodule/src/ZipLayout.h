#pragma once

#include "pakmodule/src/ZipEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pakmodule {

// Where the entries of a zip archive lie in its file, and their central
// records moved to another place.
class ZipLayout {
public:
    // Sets every entry's extentEnd: where its local header, data and data
    // descriptor end, never beyond the next entry in file order or
    // `dataEnd`. Local headers are read only where the entries leave room
    // between them; an entry whose end cannot be told reaches the next one.
    static void MeasureExtents(int fd, std::vector<ZipEntry>& entries, std::uint64_t dataEnd);

    // The bytes of the entry from its local header to the end of its data
    // descriptor; empty when its local header cannot be read.
    static std::optional<std::uint64_t> EntryLength(int fd, const ZipEntry& entry);

    // The entry's central record (`raw`) for the entry's local header at
    // `offset`: its zip64 field made anew for the new offset, every other
    // field kept.
    static std::string RelocatedRecord(const ZipEntry& entry, const std::string& raw,
                                       std::uint64_t offset);
};

} // namespace pakmodule
