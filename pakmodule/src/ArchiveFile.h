#pragma once

#include "pakmodule/src/FileDescriptor.h"

#include <string>

namespace pakmodule {

class Log;

// Every archive file the module reads or changes is opened here. An open
// first deals with a journal that an update left beside the archive when it
// was stopped before its commit or rollback (ArchiveJournal): the archive is
// put back as it was before that update, so no reader or updater ever sees
// the half-changed archive of an update that is no longer running. The copy
// of a compaction that was stopped before it replaced the archive
// (ZipCompactor) is removed.
class ArchiveFile {
public:
    // InUse: another update holds the archive (or, for an update, a reader
    // has it mounted), as a second writer meets a file opened without write
    // sharing.
    enum class Error { None, Missing, Unreadable, InUse, CreateFailed };

    struct Opened {
        FileDescriptor fd;
        Error error = Error::None;
        bool created = false;
    };

    // Read-only, for mounting, with a shared lock held while `fd` stays open:
    // readers go together, updaters wait their turn. An archive that an
    // update holds is never read half-changed: it gives InUse.
    static Opened OpenForReading(const std::string& path, Log& log);

    // Read-write, locked against every other updater and reader while `fd`
    // stays open (InUse while another one holds it). With `create`, a missing
    // archive is made as an empty archive that appears under its name
    // complete or not at all (`created` is then set).
    static Opened OpenForUpdate(const std::string& path, bool create, Log& log);

private:
    // The empty archive, or no descriptor and no error when a file appeared
    // under the name meanwhile.
    static Opened CreateEmpty(const std::string& path, Log& log);
};

} // namespace pakmodule
