/*
 * Measures how far each zip entry reaches in the file and rebuilds an entry's central directory
 * record for a new local header offset. EntryLength reads one local header to learn the entry's
 * full length. MeasureExtents orders the entries by offset and calls EntryLength only where the
 * gap to the next entry could hold more than the bare minimum. RelocatedRecord works purely on the
 * record bytes and needs no file.
 */
#include "pakmodule/src/ZipLayout.h"

#include "pakmodule/src/ByteOrder.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/ZipFormat.h"

#include <algorithm>
#include <numeric>

namespace pakmodule {

// Adds up header, name, extra field and compressed data, plus the data descriptor when the
// header's flag asks for one. Example: name length 10, no extra field, 100 compressed bytes and a
// descriptor with its optional signature give 30 + 10 + 0 + 100 + 4 + 4 + 8 = 156.
std::optional<std::uint64_t> ZipLayout::EntryLength(int fd, const ZipEntry& entry) {
    unsigned char header[zip::kLocalHeaderSize];
    if (!ReadAt(fd, header, sizeof header, entry.localHeaderOffset) ||
        ReadLe32(header) != zip::kLocalHeaderSignature)
        return std::nullopt;
    // Header bytes 26 and 28 hold the local name and extra field lengths, which may differ from
    // those in the central record.
    std::uint64_t length = zip::kLocalHeaderSize + ReadLe16(header + 26) + ReadLe16(header + 28) +
                           entry.compressedSize;
    if ((ReadLe16(header + 6) & zip::kFlagDataDescriptor) != 0) {
        unsigned char signature[4];
        if (!ReadAt(fd, signature, sizeof signature, entry.localHeaderOffset + length))
            return std::nullopt;
        // The descriptor signature is optional, so the bytes right after the data are checked for
        // it and counted only when present.
        if (ReadLe32(signature) == zip::kDataDescriptorSignature)
            length += 4;
        // The descriptor holds a CRC and then two 8-byte sizes when either size needs zip64, else
        // two 4-byte sizes.
        const bool zip64 = entry.size >= zip::kSize32Max || entry.compressedSize >= zip::kSize32Max;
        length += 4 + (zip64 ? 16 : 8);
    }
    return length;
}

// Sorts indices rather than the entries, so callers keep their entry order.
void ZipLayout::MeasureExtents(int fd, std::vector<ZipEntry>& entries, std::uint64_t dataEnd) {
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].localHeaderOffset < entries[b].localHeaderOffset;
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
        ZipEntry& entry = entries[order[i]];
        const std::uint64_t start = entry.localHeaderOffset;
        std::uint64_t next = dataEnd;
        // Entries that share this start offset are skipped, so the bound is the first entry that
        // truly begins later.
        for (std::size_t j = i + 1; j < order.size(); ++j)
            if (entries[order[j]].localHeaderOffset > start) {
                next = entries[order[j]].localHeaderOffset;
                break;
            }
        // Keeps the extent from ending before its own start when `dataEnd` lies below the entry.
        next = std::max(next, start);
        // Without extra fields and descriptor an entry takes at least this.
        const std::uint64_t least =
            start + zip::kLocalHeaderSize + entry.name.size() + entry.compressedSize;
        entry.extentEnd = next;
        // If even the smallest possible entry reaches the next one, the header read cannot narrow
        // the extent. Example: start 1000, a 10-byte name and 500 compressed bytes give at least
        // 1540; with the next entry at 1540 no read is made.
        if (least >= next)
            continue;
        // If the header cannot be read, the extent stays at `next`.
        if (const std::optional<std::uint64_t> length = EntryLength(fd, entry))
            entry.extentEnd = std::min(next, start + *length);
    }
}

// `raw` must hold the fixed header followed by the name, extra and comment bytes that its length
// fields announce.
std::string ZipLayout::RelocatedRecord(const ZipEntry& entry, const std::string& raw,
                                       std::uint64_t offset) {
    const auto* h = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t nameSize = ReadLe16(h + 28);
    const std::size_t extraSize = ReadLe16(h + 30);
    const std::size_t commentSize = ReadLe16(h + 32);
    const std::size_t extraAt = zip::kCentralHeaderSize + nameSize;

    // Other fields stay as they were; a damaged extra block is dropped.
    std::string kept;
    // Walks the extra block as id/length records and keeps each one except a zip64 record. A
    // record that runs past the block's end throws away everything kept so far.
    for (std::size_t pos = 0; pos + 4 <= extraSize;) {
        const std::uint16_t id = ReadLe16(h + extraAt + pos);
        const std::size_t length = ReadLe16(h + extraAt + pos + 2);
        if (pos + 4 + length > extraSize) {
            kept.clear();
            break;
        }
        if (id != zip::kZip64ExtraId)
            kept.append(raw, extraAt + pos, 4 + length);
        pos += 4 + length;
    }
    const bool bigSize = entry.size >= zip::kSize32Max;
    const bool bigCompressed = entry.compressedSize >= zip::kSize32Max;
    const bool bigOffset = offset >= zip::kSize32Max;
    // The values go in the order size, compressed size, offset, and only those that do not fit in
    // 32 bits are included. Example: a small entry at offset 5,000,000,000 gets a 12-byte field, a
    // 4-byte header plus one 8-byte offset.
    std::string zip64;
    if (bigSize)
        AppendLe64(zip64, entry.size);
    if (bigCompressed)
        AppendLe64(zip64, entry.compressedSize);
    if (bigOffset)
        AppendLe64(zip64, offset);
    if (!zip64.empty()) {
        std::string field;
        AppendLe16(field, zip::kZip64ExtraId);
        AppendLe16(field, static_cast<std::uint16_t>(zip64.size()));
        zip64 = field + zip64;
    }
    std::string extra = zip64 + kept;
    // The length field is 16 bits, so when the kept records would overflow it, only the zip64
    // field stays.
    if (extra.size() > 0xFFFF)
        extra = zip64;

    std::string record = raw.substr(0, zip::kCentralHeaderSize);
    auto* r = reinterpret_cast<unsigned char*>(record.data());
    if (!zip64.empty()) {
        // The "made by" host in the high byte is kept; only its version byte and the version
        // needed are raised to at least zip64's.
        if ((ReadLe16(r + 4) & 0xFF) < zip::kVersionZip64)
            WriteLe16(r + 4,
                      static_cast<std::uint16_t>((ReadLe16(r + 4) & 0xFF00) | zip::kVersionZip64));
        if (ReadLe16(r + 6) < zip::kVersionZip64)
            WriteLe16(r + 6, zip::kVersionZip64);
    }
    // Each value too large for its 32-bit slot is written as the marker, and its true value goes
    // into the zip64 field.
    WriteLe32(r + 20,
              bigCompressed ? zip::kSize32Max : static_cast<std::uint32_t>(entry.compressedSize));
    WriteLe32(r + 24, bigSize ? zip::kSize32Max : static_cast<std::uint32_t>(entry.size));
    WriteLe16(r + 30, static_cast<std::uint16_t>(extra.size()));
    WriteLe32(r + 42, bigOffset ? zip::kSize32Max : static_cast<std::uint32_t>(offset));
    record.append(raw, zip::kCentralHeaderSize, nameSize);
    record += extra;
    record.append(raw, extraAt + extraSize, commentSize);
    return record;
}

} // namespace pakmodule
