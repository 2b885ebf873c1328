/*
 * Walks an ELF file's section header table to its note sections and searches each for the note
 * with owner kVersionNoteOwner and type kVersionNoteType, returning its four 16-bit parts. Reads
 * go through RandomAccessFile and are parsed with ByteView, whose out-of-range reads give 0. The
 * header and table sizes are checked and capped before each read, and every note's name and
 * descriptor are bounds-checked before use.
 */
#include "platform/ElfVersionReader.h"

#include "platform/ByteView.h"
#include "platform/RandomAccessFile.h"

#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr quint32 kSectionTypeNote = 7;
// Caps on what is read: the whole section header table, and each note section.
constexpr quint64 kMaxSectionTable = 16 * 1024 * 1024;
constexpr quint64 kMaxNoteSection = 1024 * 1024;

// Layout of the parts of the ELF header and section headers that we use.
struct ElfLayout {
    quint64 headerSize;
    quint64 sectionTableOffsetAt;
    quint64 sectionEntrySizeAt;
    quint64 sectionCountAt;
    quint64 minSectionEntrySize;
    quint64 typeAt;
    quint64 alignAt;
    quint64 offsetAt;
    quint64 sizeAt;
};

// Offsets from the ELF standard for each class: e_shoff at 0x20 or 0x28, e_shentsize, e_shnum,
// then sh_type, sh_addralign, sh_offset and sh_size within an entry, whose minimum size is 40 or
// 64 bytes.
constexpr ElfLayout kElf32{52, 0x20, 0x2E, 0x30, 40, 4, 0x20, 0x10, 0x14};
constexpr ElfLayout kElf64{64, 0x28, 0x3A, 0x3C, 64, 4, 0x30, 0x18, 0x20};

// Address-sized fields are 8 bytes in 64-bit files and 4 in 32-bit ones.
quint64 Word(const ByteView& view, bool wide, quint64 offset) {
    return wide ? view.u64(offset) : view.u32(offset);
}

// Rounds up to a multiple: Padded(18, 4) is 20. Callers pass only 4 or 8.
quint64 Padded(quint64 size, quint64 alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

std::optional<FileVersion> FindVersionNote(const std::vector<unsigned char>& notes, bool bigEndian,
                                           quint64 alignment) {
    const ByteView view(notes, bigEndian);
    // sizeof counts the terminating NUL, so the owner name must match with its NUL, 6 bytes in
    // all.
    constexpr quint64 ownerSize = sizeof kVersionNoteOwner;
    quint64 at = 0;
    // Each note starts with namesz, descsz and type, 4 bytes each.
    while (view.contains(at, 12)) {
        const quint64 nameSize = view.u32(at);
        const quint64 descSize = view.u32(at + 4);
        const quint32 type = view.u32(at + 8);
        const quint64 nameAt = at + 12;
        // For example a 6-byte name at 12 ends at 18, and with 4-byte alignment the descriptor
        // starts at 20.
        const quint64 descAt = Padded(nameAt + nameSize, alignment);
        // A note that runs past its section ends the search of that section.
        if (!view.contains(nameAt, nameSize) || !view.contains(descAt, descSize))
            return std::nullopt;
        if (type == kVersionNoteType && nameSize == ownerSize && descSize == 8 &&
            std::memcmp(notes.data() + nameAt, kVersionNoteOwner, ownerSize) == 0) {
            return FileVersion{{view.u16(descAt), view.u16(descAt + 2), view.u16(descAt + 4),
                                view.u16(descAt + 6)}};
        }
        at = Padded(descAt + descSize, alignment);
    }
    return std::nullopt;
}

} // namespace

std::optional<FileVersion> ReadElfFileVersion(const RandomAccessFile& file) {
    const auto ident = file.read(0, 16);
    if (!ident || (*ident)[0] != 0x7F || (*ident)[1] != 'E' || (*ident)[2] != 'L' ||
        (*ident)[3] != 'F')
        return std::nullopt;
    const quint8 elfClass = (*ident)[4];
    const quint8 encoding = (*ident)[5];
    if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2))
        return std::nullopt;
    const bool wide = elfClass == 2;
    const bool bigEndian = encoding == 2;
    const ElfLayout& layout = wide ? kElf64 : kElf32;

    const auto header = file.read(0, layout.headerSize);
    if (!header)
        return std::nullopt;
    const ByteView headerView(*header, bigEndian);
    const quint64 tableOffset = Word(headerView, wide, layout.sectionTableOffsetAt);
    const quint64 entrySize = headerView.u16(layout.sectionEntrySizeAt);
    quint64 count = headerView.u16(layout.sectionCountAt);
    // An offset of 0 means the file has no section table.
    if (tableOffset == 0 || entrySize < layout.minSectionEntrySize)
        return std::nullopt;
    // ELF's extended numbering: e_shnum is 0 and section 0's sh_size holds the count.
    if (count == 0) {
        // Many sections: the real count is the size field of section 0.
        const auto first = file.read(tableOffset, entrySize);
        if (!first)
            return std::nullopt;
        count = Word(ByteView(*first, bigEndian), wide, layout.sizeAt);
    }
    // Comparing with the division keeps count * entrySize within 16 MiB without overflowing the
    // product.
    if (count == 0 || count > kMaxSectionTable / entrySize)
        return std::nullopt;
    const auto table = file.read(tableOffset, count * entrySize);
    if (!table)
        return std::nullopt;
    const ByteView tableView(*table, bigEndian);

    for (quint64 i = 0; i < count; ++i) {
        const quint64 at = i * entrySize;
        if (tableView.u32(at + layout.typeAt) != kSectionTypeNote)
            continue;
        const quint64 size = Word(tableView, wide, at + layout.sizeAt);
        const quint64 offset = Word(tableView, wide, at + layout.offsetAt);
        // Alignment is 8 only when the section says so; every other value, 0 included, is taken as
        // 4.
        const quint64 alignment = Word(tableView, wide, at + layout.alignAt) == 8 ? 8 : 4;
        // Empty or oversized note sections, and ones that cannot be read, are skipped and the walk
        // goes on.
        if (size == 0 || size > kMaxNoteSection)
            continue;
        const auto notes = file.read(offset, size);
        if (!notes)
            continue;
        if (const auto version = FindVersionNote(*notes, bigEndian, alignment))
            return version;
    }
    return std::nullopt;
}

} // namespace platform
