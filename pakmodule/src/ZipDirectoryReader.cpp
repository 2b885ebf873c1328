/*
 * Finds a zip archive's end records, checks them and parses its central directory into a
 * ZipDirectory. Read scans the file's last bytes backwards for the end record and lets a zip64
 * locator and record replace its counts and offsets. It then checks that the directory ends
 * exactly where the next record begins, and reads everything from the directory's start to the end
 * of the file into `tail` in one read. ParseEntries walks `tail` record by record, with
 * ApplyZip64Extra supplying 64-bit values, and each entry keeps its record's position in `tail`.
 * Any failure yields an error code with an empty directory.
 */
#include "pakmodule/src/ZipDirectoryReader.h"

#include "pakmodule/src/ByteOrder.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/PakPath.h"
#include "pakmodule/src/ZipFormat.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace pakmodule {

namespace {

using Result = ZipDirectoryReader::Result;

// A directory larger than this is taken as damage rather than read.
constexpr std::uint64_t kMaxDirectorySize = 1ull << 30;

// Every failure returns through here, so a caller never receives a half-filled directory together
// with an error.
Result Fail(ZipReadError error) {
    Result result;
    result.error = error;
    return result;
}

// Holds the plain end record's values, which ReadZip64End overwrites when a zip64 locator is
// found; `directoryEnd` is then the zip64 record's offset instead of the end record's.
struct EndRecord {
    std::uint64_t entryCount = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    std::uint64_t directoryEnd = 0; // where the directory must end
    std::string comment;
};

// Finds the end record at the very end of the file (comment included).
std::optional<std::uint64_t> FindEndRecord(const std::string& last, std::uint64_t lastOffset) {
    // `last` holds the file's final bytes and `lastOffset` is their position in the file, so the
    // result is an absolute file offset.
    if (last.size() < zip::kEndOfDirectorySize)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(last.data());
    // Scans from the last position where a whole end record fits down to 0, so the record nearest
    // the end wins. A signature counts only if its comment length makes it end exactly at the end
    // of `last`: with a 5-byte comment the record must start kEndOfDirectorySize + 5 bytes before
    // the end. Signature bytes inside a comment fail that test and are skipped.
    for (std::size_t pos = last.size() - zip::kEndOfDirectorySize + 1; pos-- > 0;) {
        if (ReadLe32(bytes + pos) != zip::kEndOfDirectorySignature)
            continue;
        const std::size_t commentSize = ReadLe16(bytes + pos + 20);
        if (pos + zip::kEndOfDirectorySize + commentSize == last.size())
            return lastOffset + pos;
    }
    return std::nullopt;
}

// Reads the zip64 end record that the locator before the end record names.
ZipReadError ReadZip64End(int fd, std::uint64_t endOffset, EndRecord& end) {
    unsigned char locator[zip::kZip64LocatorSize];
    // The locator sits immediately before the end record; Read calls this only when there is room
    // for it, so this subtraction cannot wrap.
    const std::uint64_t locatorOffset = endOffset - zip::kZip64LocatorSize;
    if (!ReadAt(fd, locator, sizeof locator, locatorOffset))
        return ZipReadError::Unreadable;
    if (ReadLe32(locator) != zip::kZip64LocatorSignature)
        return ZipReadError::None; // no zip64 records: keep the plain end record
    // The disk holding the zip64 record must be 0 and the total disk count at most 1, the same
    // single-disk rule as for the plain record.
    if (ReadLe32(locator + 4) != 0 || ReadLe32(locator + 16) > 1)
        return ZipReadError::NotAnArchive;
    const std::uint64_t recordOffset = ReadLe64(locator + 8);
    // The record must start before the locator with room for its fixed part; this also keeps the
    // subtraction below from wrapping.
    if (recordOffset > locatorOffset ||
        locatorOffset - recordOffset < zip::kZip64EndOfDirectorySize)
        return ZipReadError::NotAnArchive;
    unsigned char record[zip::kZip64EndOfDirectorySize];
    if (!ReadAt(fd, record, sizeof record, recordOffset))
        return ZipReadError::Unreadable;
    if (ReadLe32(record) != zip::kZip64EndOfDirectorySignature)
        return ZipReadError::NotAnArchive;
    if (ReadLe64(record + 4) + 12 != locatorOffset - recordOffset)
        return ZipReadError::NotAnArchive; // the record must end at the locator
    // Both disk numbers inside the zip64 record must be 0.
    if (ReadLe32(record + 16) != 0 || ReadLe32(record + 20) != 0)
        return ZipReadError::NotAnArchive;
    end.entryCount = ReadLe64(record + 32);
    end.directorySize = ReadLe64(record + 40);
    end.directoryOffset = ReadLe64(record + 48);
    // From here on the directory must end where the zip64 record starts, not at the plain end
    // record.
    end.directoryEnd = recordOffset;
    return ZipReadError::None;
}

// Takes the zip64 values of an entry for the 32-bit fields that say so.
bool ApplyZip64Extra(const unsigned char* extra, std::size_t size, std::uint32_t size32,
                     std::uint32_t compressed32, std::uint32_t offset32, ZipEntry& entry) {
    // Walks the extra block as (id, length, data) fields; a field whose length runs past the block
    // marks the record as damaged, and fewer than 4 leftover bytes simply end the walk.
    std::size_t pos = 0;
    while (pos + 4 <= size) {
        const std::uint16_t id = ReadLe16(extra + pos);
        const std::uint16_t length = ReadLe16(extra + pos + 2);
        pos += 4;
        if (pos + length > size)
            return false;
        if (id == zip::kZip64ExtraId) {
            std::size_t field = pos;
            auto take = [&](std::uint64_t& value) {
                if (field + 8 > pos + length)
                    return false;
                value = ReadLe64(extra + field);
                field += 8;
                return true;
            };
            // Values appear in the order size, compressed size, offset, and only for the 32-bit
            // fields that hold kSize32Max. For example, with only the compressed size at
            // kSize32Max, the field's first 8 bytes are that size. A field too short for the
            // values it must hold fails.
            if (size32 == zip::kSize32Max && !take(entry.size))
                return false;
            if (compressed32 == zip::kSize32Max && !take(entry.compressedSize))
                return false;
            if (offset32 == zip::kSize32Max && !take(entry.localHeaderOffset))
                return false;
            // Only the first zip64 field is used; fields after it are not examined.
            return true;
        }
        pos += length;
    }
    // Without a zip64 field, no 32-bit value may claim that its real value is stored elsewhere.
    return size32 != zip::kSize32Max && compressed32 != zip::kSize32Max &&
           offset32 != zip::kSize32Max;
}

bool ParseEntries(const std::string& tail, const EndRecord& end, ZipDirectory& directory) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
    std::uint64_t pos = 0;
    // The capacity is capped so that a damaged count cannot force a huge allocation before any
    // record is checked; the vector still grows past the cap for real entries.
    directory.entries.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(end.entryCount, 1u << 20)));
    for (std::uint64_t i = 0; i < end.entryCount; ++i) {
        // `pos` only advances by records that fit, so it never passes `directorySize`. This
        // subtraction cannot wrap, and every read stays inside the directory part of `tail`.
        if (end.directorySize - pos < zip::kCentralHeaderSize)
            return false;
        const unsigned char* h = bytes + pos;
        if (ReadLe32(h) != zip::kCentralHeaderSignature)
            return false;
        const std::size_t nameSize = ReadLe16(h + 28);
        const std::size_t extraSize = ReadLe16(h + 30);
        const std::size_t commentSize = ReadLe16(h + 32);
        const std::uint64_t recordSize =
            zip::kCentralHeaderSize + nameSize + extraSize + commentSize;
        if (end.directorySize - pos < recordSize)
            return false;
        // kCount16Max is accepted as well as 0; the disk number that a zip64 field may carry is
        // not read.
        if (ReadLe16(h + 34) != 0 && ReadLe16(h + 34) != zip::kCount16Max)
            return false; // the entry starts on another disk
        ZipEntry entry;
        entry.flags = ReadLe16(h + 8);
        entry.method = ReadLe16(h + 10);
        entry.crc = ReadLe32(h + 16);
        const std::uint32_t compressed32 = ReadLe32(h + 20);
        const std::uint32_t size32 = ReadLe32(h + 24);
        const std::uint32_t offset32 = ReadLe32(h + 42);
        entry.compressedSize = compressed32;
        entry.size = size32;
        entry.localHeaderOffset = offset32;
        entry.name.assign(reinterpret_cast<const char*>(h + zip::kCentralHeaderSize), nameSize);
        if (!ApplyZip64Extra(h + zip::kCentralHeaderSize + nameSize, extraSize, size32,
                             compressed32, offset32, entry))
            return false;
        // The local header must lie before the directory, and the compressed data must fit between
        // that header and the directory start.
        if (entry.localHeaderOffset >= end.directoryOffset ||
            entry.compressedSize > end.directoryOffset - entry.localHeaderOffset)
            return false;
        // Names ending in either kind of slash are folders and get no `safeName`; for files,
        // PakPath::SafeEntryName decides it.
        entry.isFolder =
            !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        if (!entry.isFolder)
            entry.safeName = PakPath::SafeEntryName(entry.name);
        // `pos` is relative to `tail`, which starts at `directoryOffset`, so the record can later
        // be copied byte for byte out of `tail`.
        entry.recordOffset = pos;
        // The cast cannot truncate, because a record is at most kCentralHeaderSize plus three
        // 16-bit lengths.
        entry.recordSize = static_cast<std::uint32_t>(recordSize);
        directory.entries.push_back(std::move(entry));
        pos += recordSize;
    }
    // Bytes left between the last record and `directorySize` mean the entry count and the
    // directory size disagree.
    return pos == end.directorySize;
}

} // namespace

ZipDirectoryReader::Result ZipDirectoryReader::Read(int fd) {
    struct stat info {};
    // Only regular files are accepted, so the size from fstat is the number of bytes there are to
    // search.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Fail(ZipReadError::Unreadable);
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize < zip::kEndOfDirectorySize)
        return Fail(ZipReadError::NotAnArchive);

    // An end record can start no further from the end than its own size plus the largest comment;
    // a smaller file is read whole.
    const std::uint64_t lastSize =
        std::min<std::uint64_t>(fileSize, zip::kEndOfDirectorySize + zip::kMaxCommentSize);
    std::string last(static_cast<std::size_t>(lastSize), '\0');
    if (!ReadAt(fd, last.data(), last.size(), fileSize - lastSize))
        return Fail(ZipReadError::Unreadable);
    const std::optional<std::uint64_t> endOffset = FindEndRecord(last, fileSize - lastSize);
    if (!endOffset)
        return Fail(ZipReadError::NotAnArchive);

    // `e` points at the end record inside `last`.
    const auto* e =
        reinterpret_cast<const unsigned char*>(last.data()) + (*endOffset - (fileSize - lastSize));
    EndRecord end;
    const std::uint16_t disk = ReadLe16(e + 4);
    const std::uint16_t directoryDisk = ReadLe16(e + 6);
    // The total entry count is used, not the count on this disk.
    end.entryCount = ReadLe16(e + 10);
    end.directorySize = ReadLe32(e + 12);
    end.directoryOffset = ReadLe32(e + 16);
    end.directoryEnd = *endOffset;
    end.comment.assign(reinterpret_cast<const char*>(e + zip::kEndOfDirectorySize),
                       ReadLe16(e + 20));
    // With no room for a locator before the end record, there can be no zip64 records.
    if (*endOffset >= zip::kZip64LocatorSize) {
        const ZipReadError error = ReadZip64End(fd, *endOffset, end);
        if (error != ZipReadError::None)
            return Fail(error);
    }
    // An unchanged `directoryEnd` means no zip64 records were found, so both plain disk numbers
    // must be 0; with zip64 records the zip64 checks apply instead.
    if (end.directoryEnd == *endOffset && (disk != 0 || directoryDisk != 0))
        return Fail(ZipReadError::NotAnArchive);
    // The directory must fill exactly the span up to `directoryEnd`, and the bytes from its start
    // to the end of the file may not exceed kMaxDirectorySize. The first test also keeps the
    // subtraction from wrapping.
    if (end.directoryOffset > end.directoryEnd ||
        end.directoryEnd - end.directoryOffset != end.directorySize ||
        fileSize - end.directoryOffset > kMaxDirectorySize)
        return Fail(ZipReadError::NotAnArchive);

    Result result;
    ZipDirectory& directory = result.directory;
    directory.directoryOffset = end.directoryOffset;
    directory.fileSize = fileSize;
    directory.comment = std::move(end.comment);
    // `tail` takes the directory together with the zip64 and end records and the comment, so that
    // each entry's `recordOffset` can address its record in it.
    directory.tail.resize(static_cast<std::size_t>(fileSize - end.directoryOffset));
    if (!ReadAt(fd, directory.tail.data(), directory.tail.size(), end.directoryOffset))
        return Fail(ZipReadError::Unreadable);
    if (!ParseEntries(directory.tail, end, directory))
        return Fail(ZipReadError::NotAnArchive);
    return result;
}

} // namespace pakmodule
