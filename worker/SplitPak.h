#pragma once

#include "pakmodule/IArchive.h"
#include "worker/ArchiveFiles.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>

// A game pak of the game folder split into parts so that no part grows past
// 200 MiB: the pak named in the lists (part 0) and base__n.suffix beside it.
namespace splitpak {

// A part receives a file only while its size plus the file's stays below this.
inline constexpr qint64 kPartSizeLimit = 209715200;

// A listed part for the file check, which opens a part for each addition.
struct PartEntry {
    QFileInfo file;
    quint32 number = 0;
    qint64 size = 0; // bytes in use when listed, plus every file added since
};

// A listed part for the pak patching, open as an archive while the pak is patched.
struct ArchivePart {
    QFileInfo file;
    IArchive* archive = nullptr;
    quint32 number = 0;
    qint64 size = 0;
};

// The path of part `number` of the pak whose part 0 is `part0`.
QString PartPath(const QFileInfo& part0, quint32 number);

// The parts of the pak on disk, in listing order (util::FindFiles): part 0
// first, with size 0 when it does not exist. A part's size is the bytes its
// files and directory use (its size on disk when it is no archive). With
// `onlyOpenable`, parts that do not open as archives are dropped first
// (util::FilterOpenableArchives); parts that cannot be read just now are
// dropped too and named in `unreadable`.
QList<PartEntry> ListParts(const QFileInfo& part0, bool onlyOpenable,
                           QList<QFileInfo>* unreadable = nullptr);

// The first part, in list order, whose size plus `fileSize` stays below the
// limit; empty when none has room.
template <typename Part>
std::optional<qsizetype> ChoosePart(const QList<Part>& parts, qint64 fileSize) {
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i].size + fileSize < kPartSizeLimit)
            return i;
    return std::nullopt;
}

// The number of a new part: one above the largest listed (gaps stay); empty
// when that would pass the largest part number.
template <typename Part> std::optional<quint32> NextPartNumber(const QList<Part>& parts) {
    quint32 largest = 0;
    for (const Part& part : parts)
        largest = std::max(largest, part.number);
    if (largest >= util::kMaxPartNumber)
        return std::nullopt;
    return largest + 1;
}

// Opens every listed part as an archive (created when missing); false, with
// nothing left open, when one does not open.
bool OpenParts(const QList<PartEntry>& listed, QList<ArchivePart>& parts);
// Saves and closes every part's archive; false when any could not be saved.
bool CloseParts(QList<ArchivePart>& parts);

// Adds the packed file `source` (of a mounted pak) to the pak as `target`:
// into the first part with room, else into a new part that is appended to
// the list. False when the archive could not be opened, written or saved,
// and when a new part would be needed but cannot be numbered.
bool AddFile(QList<PartEntry>& parts, const QFileInfo& part0, const QString& source,
             const QString& target);
bool AddFile(QList<ArchivePart>& parts, const QFileInfo& part0, const QString& source,
             const QString& target);

} // namespace splitpak
