#pragma once

#include <QString>
#include <QtGlobal>

// Small file-system operations shared by the worker's steps. None of them
// writes to the worker log or emits a signal; each answers through its result.
namespace util {

// Creates `path` and every missing folder above it; true when the folder
// exists afterwards.
bool mkDirEx(const QString& path);

// Removes the folder and everything in it. Symbolic links are removed as
// links, never followed. False for an empty path and when anything stays
// (a file that cannot be removed, a device or pipe, which are left alone);
// true when the folder did not exist.
bool RemoveDirTree(const QString& path);

enum RemoveResult : int { RemoveMissing = 0, RemoveFailed = 1, RemoveDone = 2 };

// Removes a file, also a read-only one, or a symbolic link itself. A file
// that another program holds locked (filelock) stays: RemoveFailed.
RemoveResult RemoveFileForce(const QString& path);

// False for an empty path and when an existing file could not be removed;
// true when the file is gone (or never was there).
bool RemoveFileIfExists(const QString& path);

// Bytes of the volume that holds `folder` and the bytes free for the caller;
// false (outputs untouched) when the system cannot tell.
bool DiskFreeSpace(const QString& folder, double* total, double* free);

// The file version of a program file as a << 48 | b << 32 | c << 16 | d;
// false (version untouched) when it has none.
bool GetFileVersion(const QString& path, quint64* version);

// `text` followed by the Latin-1 character `c`.
QString AppendChar(const QString& text, char c);

// `relative` below `folder`, each existing component taken in the spelling
// found on disk when it differs only in case (the publisher's names come
// from Windows, where "Bin32" and "bin32" are one folder). Components not
// found keep the given spelling.
QString ResolvePathIgnoringCase(const QString& folder, const QString& relative);

} // namespace util
