#pragma once

#include <QFileInfo>
#include <QList>

#include <optional>

// The files of a split archive: an archive base.suffix may have further
// parts base__1.suffix, base__2.suffix, ... in its folder.
namespace util {

// The largest part number: far beyond any game's paks (parts hold up to
// 200 MiB each), and a next part can always be numbered below the 32-bit end.
inline constexpr quint32 kMaxPartNumber = 65535;

// The number of a part file of `archive`: n for base__n.suffix (decimal,
// no leading zeros, at most kMaxPartNumber), 0 for the archive itself;
// empty for any other file.
std::optional<quint32> PartNumberOf(const QFileInfo& part, const QFileInfo& archive);

// The archive (first, whether it exists or not) and then its part files,
// in the folder's listing order (file names ignoring case, so base__10
// comes before base__2). Only base__<number>.suffix files count as parts.
QList<QFileInfo> FindFiles(const QFileInfo& archive);

// The parts that open as archives through the bound engine. A part that
// was read and is no archive is removed from the disk; a part that cannot
// be read just now (in use, unreadable), and every part while no engine is
// bound, is left out but kept on the disk and added to `unreadable`.
QList<QFileInfo> FilterOpenableArchives(const QList<QFileInfo>& parts,
                                        QList<QFileInfo>* unreadable = nullptr);

} // namespace util
