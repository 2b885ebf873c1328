/*
 * Reads the four-part file version from a PE image's version resource without loading the image.
 * PeImage::load checks the DOS and PE signatures and finds the resource table in the optional
 * header's data directories. It also records each section's address range and file range. version
 * then walks the resource tree from type to name to the first language and follows the data entry
 * to the VS_VERSIONINFO block. It reads the fixed version values from there. Every read goes
 * through readRva, which maps an address to file bytes inside one section.
 */
#include "platform/PeVersionReader.h"

#include "platform/ByteView.h"
#include "platform/RandomAccessFile.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr quint32 kResourceTypeVersion = 16;
constexpr quint32 kVersionResourceName = 1;
constexpr quint32 kSubdirectoryFlag = 0x80000000U;
constexpr quint32 kFixedInfoSignature = 0xFEEF04BDU;
constexpr quint64 kFixedInfoSize = 52;
constexpr quint64 kSectionHeaderSize = 40;
constexpr quint64 kMaxResourceEntries = 0xFFFF * 2;

// One section header, in the order read by load: its virtual address at byte 12, virtual size at
// 8, raw size at 16 and raw offset at 20.
struct Section {
    quint32 virtualAddress;
    quint32 virtualSize;
    quint32 rawSize;
    quint32 rawOffset;
};

class PeImage {
public:
    explicit PeImage(const RandomAccessFile& file) : file_(file) {}

    bool load();
    std::optional<FileVersion> version() const;

private:
    // `count` bytes at the relative virtual address `rva`, when they all lie
    // in the file data of one section.
    std::optional<std::vector<unsigned char>> readRva(quint64 rva, quint64 count) const;
    // Resource directory at `offset` from the resource root: the entry whose
    // id is `id`, or the first entry when `id` is empty. Gives the entry's
    // data word.
    std::optional<quint32> findEntry(quint32 offset, std::optional<quint32> id) const;
    std::optional<quint32> subdirectory(quint32 offset, std::optional<quint32> id) const;

    const RandomAccessFile& file_;
    std::vector<Section> sections_;
    quint32 resourceRva_ = 0;
};

bool PeImage::load() {
    const auto dos = file_.read(0, 64);
    if (!dos)
        return false;
    const ByteView dosView(*dos);
    if (dosView.u16(0) != 0x5A4D) // "MZ"
        return false;
    const quint64 peOffset = dosView.u32(0x3C);

    const auto header = file_.read(peOffset, 24);
    if (!header)
        return false;
    const ByteView headerView(*header);
    if (headerView.u32(0) != 0x00004550) // "PE\0\0"
        return false;
    const quint16 sectionCount = headerView.u16(6);
    const quint16 optionalSize = headerView.u16(20);

    const auto optional = file_.read(peOffset + 24, optionalSize);
    if (!optional)
        return false;
    const ByteView optionalView(*optional);
    quint64 countOffset = 0;
    // countOffset is where the data directory count sits for each optional header kind.
    switch (optionalView.u16(0)) {
    case 0x10B: // PE32
        countOffset = 92;
        break;
    case 0x20B: // PE32+
        countOffset = 108;
        break;
    default:
        return false;
    }
    const quint32 directoryCount = optionalView.u32(countOffset);
    // Data directories follow the count; the resource table is the third.
    const quint64 resourceEntry = countOffset + 4 + 2 * 8;
    resourceRva_ = optionalView.u32(resourceEntry);
    const quint32 resourceSize = optionalView.u32(resourceEntry + 4);
    if (!optionalView.ok() || directoryCount < 3 || resourceRva_ == 0 || resourceSize == 0)
        return false;

    const auto table =
        file_.read(peOffset + 24 + optionalSize, quint64(sectionCount) * kSectionHeaderSize);
    // The table is read before the zero check, so an image with no sections fails either way.
    if (!table || sectionCount == 0)
        return false;
    const ByteView tableView(*table);
    for (quint64 i = 0; i < sectionCount; ++i) {
        const quint64 at = i * kSectionHeaderSize;
        sections_.push_back({tableView.u32(at + 12), tableView.u32(at + 8), tableView.u32(at + 16),
                             tableView.u32(at + 20)});
    }
    return tableView.ok();
}

// The first section that contains rva decides; a read that runs past that section's usable bytes
// fails rather than crossing into the next one.
std::optional<std::vector<unsigned char>> PeImage::readRva(quint64 rva, quint64 count) const {
    for (const Section& section : sections_) {
        if (rva < section.virtualAddress)
            continue;
        const quint64 into = rva - section.virtualAddress;
        // Bytes past the virtual size are not part of the loaded image.
        const quint64 limit = section.virtualSize != 0
                                  ? std::min<quint64>(section.virtualSize, section.rawSize)
                                  : section.rawSize;
        if (into < limit)
            return count <= limit - into ? file_.read(quint64(section.rawOffset) + into, count)
                                         : std::nullopt;
    }
    return std::nullopt;
}

std::optional<quint32> PeImage::findEntry(quint32 offset, std::optional<quint32> id) const {
    const quint64 directoryRva = quint64(resourceRva_) + offset;
    const auto directory = readRva(directoryRva, 16);
    if (!directory)
        return std::nullopt;
    const ByteView directoryView(*directory);
    const quint64 named = directoryView.u16(12);
    const quint64 numbered = directoryView.u16(14);
    const quint64 total = named + numbered;
    // An empty directory has no entry to give.
    if (total == 0 || total > kMaxResourceEntries)
        return std::nullopt;
    const auto entries = readRva(directoryRva + 16, total * 8);
    if (!entries)
        return std::nullopt;
    const ByteView entryView(*entries);
    // Without an id the first entry is taken, named or not.
    if (!id)
        return entryView.u32(4);
    // Named entries come first; numbered ones have the top bit of the name clear.
    for (quint64 i = named; i < total; ++i) {
        if (entryView.u32(i * 8) == *id)
            return entryView.u32(i * 8 + 4);
    }
    return std::nullopt;
}

std::optional<quint32> PeImage::subdirectory(quint32 offset, std::optional<quint32> id) const {
    const std::optional<quint32> data = findEntry(offset, id);
    // Only an entry pointing to a further directory is accepted; the flag bit is removed to give
    // its offset from the resource root.
    if (!data || (*data & kSubdirectoryFlag) == 0)
        return std::nullopt;
    return *data & ~kSubdirectoryFlag;
}

std::optional<FileVersion> PeImage::version() const {
    // Type, then name, then language.
    const std::optional<quint32> names = subdirectory(0, kResourceTypeVersion);
    if (!names)
        return std::nullopt;
    const std::optional<quint32> languages = subdirectory(*names, kVersionResourceName);
    if (!languages)
        return std::nullopt;
    // The leaf must be a data entry, whose offset from the root locates a block address and size.
    const std::optional<quint32> leaf = findEntry(*languages, std::nullopt);
    if (!leaf || (*leaf & kSubdirectoryFlag) != 0)
        return std::nullopt;

    const auto dataEntry = readRva(quint64(resourceRva_) + *leaf, 16);
    if (!dataEntry)
        return std::nullopt;
    const ByteView dataView(*dataEntry);
    const quint32 blockRva = dataView.u32(0);
    const quint32 blockSize = dataView.u32(4);

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO"
    // in UTF-16 with its terminator, padding to 32 bits, then the value.
    static constexpr char key[] = "VS_VERSION_INFO";
    constexpr quint64 keyOffset = 6;
    // sizeof key is 16 with the terminator, so the value starts at (6 + 32 + 3) & ~3 = 40 and
    // needed is 40 + 52 = 92.
    constexpr quint64 valueOffset = (keyOffset + sizeof key * 2 + 3) & ~quint64(3);
    constexpr quint64 needed = valueOffset + kFixedInfoSize;
    if (blockSize < needed)
        return std::nullopt;
    const auto block = readRva(blockRva, needed);
    if (!block)
        return std::nullopt;
    const ByteView blockView(*block);
    // The block's own length and value length must also cover the fixed values.
    if (blockView.u16(0) < needed || blockView.u16(2) < kFixedInfoSize)
        return std::nullopt;
    for (quint64 i = 0; i < sizeof key; ++i) {
        if (blockView.u16(keyOffset + 2 * i) != quint16(static_cast<unsigned char>(key[i])))
            return std::nullopt;
    }
    if (blockView.u32(valueOffset) != kFixedInfoSignature)
        return std::nullopt;
    const quint32 high = blockView.u32(valueOffset + 8);
    const quint32 low = blockView.u32(valueOffset + 12);
    if (!blockView.ok())
        return std::nullopt;
    // For example high 0x00020005 and low 0x00000001 give 2.5.0.1.
    return FileVersion{{quint16(high >> 16), quint16(high), quint16(low >> 16), quint16(low)}};
}

} // namespace

std::optional<FileVersion> ReadPeFileVersion(const RandomAccessFile& file) {
    PeImage image(file);
    if (!image.load())
        return std::nullopt;
    return image.version();
}

} // namespace platform
