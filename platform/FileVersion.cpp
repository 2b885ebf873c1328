/*
 * Packs and formats four-part file versions, and picks a reader by the file's first bytes: "MZ"
 * for PE, 0x7F "ELF" for ELF; any other file gives nothing.
 */
#include "platform/FileVersion.h"

#include "platform/ElfVersionReader.h"
#include "platform/PeVersionReader.h"
#include "platform/RandomAccessFile.h"

namespace platform {

quint64 FileVersion::packed() const {
    return quint64(parts[0]) << 48 | quint64(parts[1]) << 32 | quint64(parts[2]) << 16 |
           quint64(parts[3]);
}

QString FileVersion::toText() const {
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

// The inverse of packed: each shift keeps its 16 bits through the quint16 cast.
FileVersion FileVersion::FromPacked(quint64 packed) {
    return FileVersion{
        {quint16(packed >> 48), quint16(packed >> 32), quint16(packed >> 16), quint16(packed)}};
}

std::optional<FileVersion> ReadFileVersion(const QString& path) {
    const std::optional<RandomAccessFile> file = RandomAccessFile::Open(path);
    if (!file)
        return std::nullopt;
    const std::optional<std::vector<unsigned char>> magic = file->read(0, 4);
    if (!magic)
        return std::nullopt;
    if ((*magic)[0] == 'M' && (*magic)[1] == 'Z')
        return ReadPeFileVersion(*file);
    if ((*magic)[0] == 0x7F && (*magic)[1] == 'E' && (*magic)[2] == 'L' && (*magic)[3] == 'F')
        return ReadElfFileVersion(*file);
    return std::nullopt;
}

} // namespace platform
