/*
 * Assembles a central directory in memory: the entries' records in the given order, then zip64
 * records when needed, then the plain end record with the comment. The zip64 record starts right
 * after the entries' records and ends where its locator starts, which is where ZipDirectoryReader
 * expects the directory to end.
 */
#include "pakmodule/src/ZipDirectoryWriter.h"

#include "pakmodule/src/ByteOrder.h"
#include "pakmodule/src/ZipFormat.h"

#include <algorithm>

namespace pakmodule {

std::string ZipDirectoryWriter::Build(const std::vector<const ZipEntry*>& entries,
                                      const std::string& readDirectory, std::uint64_t offset,
                                      const std::string& comment) {
    std::string out;
    // The sum of record sizes plus the largest end records lets the string be sized once.
    std::size_t expected = 0;
    for (const ZipEntry* entry : entries)
        expected += entry->centralRecord.empty() ? entry->recordSize : entry->centralRecord.size();
    out.reserve(expected + zip::kZip64EndOfDirectorySize + zip::kZip64LocatorSize +
                zip::kEndOfDirectorySize + comment.size());
    for (const ZipEntry* entry : entries) {
        if (entry->centralRecord.empty())
            out.append(readDirectory, static_cast<std::size_t>(entry->recordOffset),
                       entry->recordSize);
        else
            out += entry->centralRecord;
    }
    const std::uint64_t size = out.size();
    const std::uint64_t count = entries.size();
    // Zip64 is used as soon as any count or position reaches its 16- or 32-bit maximum, because
    // those maxima mark a plain field as standing in for a zip64 value.
    const bool zip64 =
        count >= zip::kCount16Max || size >= zip::kSize32Max || offset >= zip::kSize32Max;
    if (zip64) {
        // The directory starts at `offset`, so the zip64 record starts after its `size` bytes, and
        // the locator points there.
        const std::uint64_t recordOffset = offset + size;
        AppendLe32(out, zip::kZip64EndOfDirectorySignature);
        // The size field leaves out the signature and itself, 12 bytes in all.
        AppendLe64(out, zip::kZip64EndOfDirectorySize - 12);
        AppendLe16(out, zip::kVersionZip64);
        AppendLe16(out, zip::kVersionZip64);
        AppendLe32(out, 0); // this disk
        AppendLe32(out, 0); // disk of the directory
        AppendLe64(out, count);
        AppendLe64(out, count);
        AppendLe64(out, size);
        AppendLe64(out, offset);
        AppendLe32(out, zip::kZip64LocatorSignature);
        AppendLe32(out, 0);
        AppendLe64(out, recordOffset);
        // The total disk count is 1.
        AppendLe32(out, 1);
    }
    const auto count16 =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(count, zip::kCount16Max));
    const auto size32 = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, zip::kSize32Max));
    const auto offset32 =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, zip::kSize32Max));
    AppendLe32(out, zip::kEndOfDirectorySignature);
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    // With zip64, every plain field holds its maximum and the real values are read from the zip64
    // record.
    AppendLe16(out, zip64 ? zip::kCount16Max : count16);
    AppendLe16(out, zip64 ? zip::kCount16Max : count16);
    AppendLe32(out, zip64 ? zip::kSize32Max : size32);
    AppendLe32(out, zip64 ? zip::kSize32Max : offset32);
    // A longer comment is cut to kMaxCommentSize so that its length fits the 16-bit field.
    const std::size_t commentSize = std::min<std::size_t>(comment.size(), zip::kMaxCommentSize);
    AppendLe16(out, static_cast<std::uint16_t>(commentSize));
    out.append(comment, 0, commentSize);
    return out;
}

} // namespace pakmodule
