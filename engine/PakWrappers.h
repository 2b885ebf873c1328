#pragma once

#include "pakmodule/IArchive.h"
#include "pakmodule/IPak.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>

namespace engine {

// The worker's calls into the engine's pak file system. Every wrapper
// answers false, 0 or null and does nothing else while no engine binding is
// bound (EngineBinding). They write no log line and raise no box; the
// calling step reports a failure. Paths are full paths.

// Packed files are read in blocks of this size at most.
inline constexpr std::size_t kPakReadBlock = 10485760;

bool OpenPack(const QString& pakPath);
bool ClosePack(const QString& pakPath);
bool FindFileInPak(const QString& path);
PakFileHandle OpenFileInPak(const QString& path);
quint64 GetFileSizeInPak(PakFileHandle file);
quint64 GetFileSizeInPakByPath(const QString& path);
std::size_t ReadFileInPak(PakFileHandle file, void* buffer, std::size_t count);
void CloseFileInPak(PakFileHandle file);

// Opens a pak for changes: `create` makes a missing pak, `readOnly` refuses
// changes. `error` (when given) receives why no archive was had.
IArchive* OpenArchive(const QString& pakPath, bool create, bool readOnly,
                      ArchiveOpenError* error = nullptr);
bool FindFileInArchive(IArchive* archive, const QString& path);
// Saves the archive's changes and releases it: false when they could not
// be saved (the pak then holds what it held when opened). False for null.
[[nodiscard]] bool CloseArchive(IArchive* archive);
// True when the archive no longer holds the file (also when it never did).
bool RemoveFile(IArchive* archive, const QString& path);
// The bytes of a pak that its files and directory use, without the space
// that replaced and removed files left; empty when it does not open as an
// archive.
std::optional<quint64> GetPakBytesInUse(const QString& pakPath);

// The CRC-32 of a packed file, read in blocks of kPakReadBlock; `crc` is
// written only on success.
bool ComputeCrcFileInPak(const QString& path, quint32& crc);
// Copies a packed file of a mounted pak into the archive under `target`
// (zlib level 2 when `fastLevel` is set, else 8). A file up to kPakReadBlock
// bytes goes over in one piece, a larger one in pieces of that size.
bool UpdateFile(IArchive* archive, const QString& source, const QString& target, bool fastLevel);

} // namespace engine
