#pragma once

#include "pakmodule/src/FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pakmodule {

class Log;

// The rollback journal of an archive update: the file "<archive file
// name>.journal" beside the archive. Before an update writes its first byte
// into the archive, the journal holds, synced to the disk, everything the
// update may overwrite that the archive's directory still names: the
// archive's length and its bytes from the central directory on (the
// directory and end records). Before the directory, an update writes only
// into space that no entry of the directory uses, and never into the guard
// bytes right before it. A commit empties the journal once the new directory is
// on the disk, and then removes it; a rollback removes it once the old bytes
// are back. When an update ends in neither way (a killed program, a power
// cut), the next open of the archive by the module puts the archive back
// from its journal (ArchiveFile).
//
// A journal holds the lock of its file for as long as it lives. A journal
// file that is not complete is left from an update that had not written to
// the archive yet, or from one whose commit had finished: it is removed.
class ArchiveJournal {
public:
    enum class Recovery {
        Nothing,  // no journal beside the archive
        Restored, // the archive was put back from its journal
        Dropped,  // a journal that did not apply was removed
        Busy,     // a running update holds the journal
        Failed,   // the journal could not be read or applied; it stays
    };

    // The bytes right before the tail tell whether a journal was taken from
    // the archive it is found beside: an update never writes to them.
    static constexpr std::uint64_t kGuardSize = 64 * 1024;
    // Where those bytes begin for a tail at `tailOffset`.
    static std::uint64_t GuardStart(std::uint64_t tailOffset) {
        return tailOffset > kGuardSize ? tailOffset - kGuardSize : 0;
    }

    static std::string PathFor(const std::string& archivePath);

    // Writes and syncs the journal of the archive open (and locked) as
    // `archiveFd`, whose `tail` begins at `tailOffset` and ends the file.
    // Null, with nothing left behind, when that fails.
    static std::unique_ptr<ArchiveJournal> Begin(const std::string& archivePath, int archiveFd,
                                                 std::uint64_t tailOffset, const std::string& tail,
                                                 Log& log);

    // Deals with a journal left beside the archive by an update that is no
    // longer running. `archiveFd` is the archive open for writing and locked
    // by the caller, or -1 when no archive file exists. A complete journal
    // taken from this archive is put back into it; any other journal file is
    // removed.
    static Recovery Recover(const std::string& archivePath, int archiveFd, Log& log);

    // Writes `tail` back at `offset`, cuts the file right after it and syncs.
    static bool PutBack(int fd, std::uint64_t offset, const std::string& tail);

    ArchiveJournal(const ArchiveJournal&) = delete;
    ArchiveJournal& operator=(const ArchiveJournal&) = delete;

    // The archive's new state is synced: the journal no longer applies from
    // the moment it is empty on the disk; false when it could not be emptied.
    bool Finish();
    // The archive was put back (and synced) or removed: the journal goes.
    void Discard();

private:
    ArchiveJournal(std::string path, FileDescriptor fd, Log& log);

    std::string path_;
    FileDescriptor fd_;
    Log& log_;
};

} // namespace pakmodule
