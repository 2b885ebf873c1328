#pragma once

#include <QFile>
#include <QString>

// Locks on the files that the worker writes and checks, so that two programs
// working on one folder never mix their writes, as a file opened without
// write sharing refuses a second writer: a file being written is held
// exclusively until it is closed, and a file being checked is shared with
// other readers only. Locks are tried once and never waited for; each goes
// with its file's descriptor when the file is closed. The pak module keeps
// the same locks on the paks it mounts and updates, an HTTP download on its
// target (DownloadFile), and a held file is neither removed
// (util::RemoveFileForce) nor replaced. A file system that keeps
// no locks at all (an NFS mount without its lock service, some network
// shares) is used unlocked, as a Windows share without share modes is; a
// warning says so once per process.
namespace filelock {

// Opens `file` for writing from its first byte: created when missing,
// emptied once it is held. False, with the file closed and `reason` set,
// when it cannot be opened or another writer or reader holds it.
bool OpenForWriting(QFile& file, QString* reason);

// Shares `file`, open for reading, with other readers; false while a writer
// holds it.
bool ShareForReading(QFile& file);

// Holds the file open as `fd` (named `name`) alone, as a writer does; false
// while another program writes or reads it. NFS grants an exclusive lock
// only to a descriptor open for writing: on one open for reading only, the
// file is held shared and taken as alone when no other program holds a lock
// on it, which NFS keeps for every flock as a lock on the whole file.
bool HoldAlone(int fd, const QString& name);

} // namespace filelock
