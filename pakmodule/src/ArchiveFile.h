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
    enum class Error { None, Missing, Unreadable, CreateFailed };

    struct Opened {
        FileDescriptor fd;
        Error error = Error::None;
        bool created = false;
    };

    // Read-only, for mounting. An archive that a running update is changing
    // is read as it is.
    static Opened OpenForReading(const std::string& path, Log& log);

    // Read-write, locked against every other updater while `fd` stays open
    // (Unreadable while another one holds it). With `create`, a missing
    // archive is made as an empty archive that appears under its name
    // complete or not at all (`created` is then set).
    static Opened OpenForUpdate(const std::string& path, bool create, Log& log);

private:
    // The empty archive, or no descriptor and no error when a file appeared
    // under the name meanwhile.
    static Opened CreateEmpty(const std::string& path, Log& log);
};

} // namespace pakmodule
