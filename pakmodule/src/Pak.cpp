/*
 * Implements the pak file system behind one mutex. Mounting adds a MountedPak to a list, and path
 * lookups search that list newest first. Files opened from it become numbered readers in a handle
 * table. Archives opened for changes use neither the list nor the lock: a ZipUpdater is wrapped in
 * an Archive and handed to the caller. Failures are logged and come back as null, zero or false.
 */
#include "pakmodule/src/Pak.h"

#include "pakmodule/src/Archive.h"
#include "pakmodule/src/Log.h"
#include "pakmodule/src/PakPath.h"

#include <cstring>
#include <limits>

namespace pakmodule {

namespace {

// Unreadable, and any value not listed, maps to Unreadable.
ArchiveOpenError ToOpenError(ZipUpdater::OpenError error) {
    switch (error) {
    case ZipUpdater::OpenError::None:
        return ArchiveOpenError::None;
    case ZipUpdater::OpenError::Missing:
        return ArchiveOpenError::Missing;
    case ZipUpdater::OpenError::NotAnArchive:
        return ArchiveOpenError::NotAnArchive;
    case ZipUpdater::OpenError::CreateFailed:
        return ArchiveOpenError::CreateFailed;
    case ZipUpdater::OpenError::Unreadable:
        break;
    }
    return ArchiveOpenError::Unreadable;
}

const char* Describe(ArchiveOpenError error) {
    switch (error) {
    case ArchiveOpenError::Missing:
        return "no such file";
    case ArchiveOpenError::NotAnArchive:
        return "not a zip archive";
    case ArchiveOpenError::CreateFailed:
        return "could not be created";
    default:
        return "could not be read or is in use";
    }
}

} // namespace

Pak::Pak(Log& log) : log_(log) {}

Pak::Found Pak::Lookup(const char* path) const {
    if (path == nullptr)
        return {};
    const std::string absolute = PakPath::Absolute(path);
    // Searching from the back makes the most recently mounted pak win when several hold the same
    // path.
    for (auto pak = mounted_.rbegin(); pak != mounted_.rend(); ++pak) {
        // Paks whose folder does not contain the path are skipped; /game/data/x.dds against folder
        // /game gives data/x.dds.
        const std::optional<std::string> relative = PakPath::RelativeTo((*pak)->Folder(), absolute);
        if (!relative)
            continue;
        if (const ZipEntry* entry = (*pak)->Find(PakPath::Key(*relative)))
            return {pak->get(), entry};
    }
    return {};
}

bool Pak::MountPak(const char* pakPath, unsigned, int) {
    if (pakPath == nullptr)
        return false;
    const std::string absolute = PakPath::Absolute(pakPath);
    const std::lock_guard lock(mutex_);
    // Mounting the same absolute path again is a success that changes nothing.
    for (const auto& pak : mounted_)
        if (pak->Path() == absolute)
            return true;
    bool inUse = false;
    std::unique_ptr<MountedPak> pak = MountedPak::Open(absolute, log_, inUse);
    if (!pak) {
        // inUse only chooses the log message; both kinds of failure return false.
        log_.LogF(inUse ? "mounting \"%s\" failed: an update of it is running"
                        : "mounting \"%s\" failed: missing, unreadable or not a zip archive",
                  absolute.c_str());
        return false;
    }
    mounted_.push_back(std::move(pak));
    return true;
}

bool Pak::UnmountPak(const char* pakPath, unsigned) {
    if (pakPath == nullptr)
        return false;
    const std::string absolute = PakPath::Absolute(pakPath);
    const std::lock_guard lock(mutex_);
    for (auto pak = mounted_.begin(); pak != mounted_.end(); ++pak) {
        if ((*pak)->Path() == absolute) {
            mounted_.erase(pak);
            return true;
        }
    }
    return false;
}

PakFileHandle Pak::OpenFile(const char* path, const char* mode, unsigned) {
    // Any mode that could write, append or update is refused.
    if (mode == nullptr || std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr ||
        std::strchr(mode, '+') != nullptr)
        return 0; // packed files are read-only
    // The lock is taken before Lookup, which expects the caller to hold it.
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path);
    if (found.entry == nullptr)
        return 0;
    std::unique_ptr<ZipEntryReader> reader = found.pak->OpenEntry(*found.entry);
    if (!reader) {
        log_.LogF("\"%s\" in \"%s\" cannot be read", found.entry->name.c_str(),
                  found.pak->Path().c_str());
        return 0;
    }
    // When the table is full, Add gives 0, which is returned as the failure handle.
    return files_.Add(std::move(reader));
}

std::size_t Pak::ReadFile(void* buffer, std::size_t elementSize, std::size_t count,
                          PakFileHandle file) {
    if (buffer == nullptr || elementSize == 0 ||
        count > std::numeric_limits<std::size_t>::max() / elementSize)
        return 0;
    const std::lock_guard lock(mutex_);
    ZipEntryReader* reader = files_.Get(file);
    if (reader == nullptr)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    const std::size_t wanted = elementSize * count;
    std::size_t done = 0;
    // The reader may return less than asked, so reading goes on until the buffer is full or a read
    // returns 0.
    while (done < wanted) {
        const std::size_t got = reader->Read(out + done, wanted - done);
        if (got == 0)
            break;
        done += got;
    }
    // Only whole elements count: 10 bytes read with elementSize 4 returns 2, and the last 2 bytes
    // are still in the buffer.
    return done / elementSize;
}

std::uint64_t Pak::FileSizeByPath(const char* path, unsigned) {
    const std::lock_guard lock(mutex_);
    const Found found = Lookup(path);
    // Unknown paths and empty files both give 0.
    return found.entry ? found.entry->size : 0;
}

std::uint64_t Pak::FileSize(PakFileHandle file) {
    const std::lock_guard lock(mutex_);
    const ZipEntryReader* reader = files_.Get(file);
    return reader ? reader->Size() : 0;
}

void Pak::CloseFile(PakFileHandle file) {
    const std::lock_guard lock(mutex_);
    files_.Remove(file);
}

bool Pak::FileExists(const char* path, unsigned) {
    const std::lock_guard lock(mutex_);
    return Lookup(path).entry != nullptr;
}

IArchive* Pak::OpenArchive(const char* pakPath, unsigned flags, ArchiveOpenError* error) {
    // A null or empty path reports Missing.
    ArchiveOpenError reason = ArchiveOpenError::Missing;
    IArchive* archive = nullptr;
    if (pakPath != nullptr && *pakPath != '\0') {
        const std::string absolute = PakPath::Absolute(pakPath);
        ZipUpdater::OpenError openError = ZipUpdater::OpenError::None;
        std::unique_ptr<ZipUpdater> updater =
            ZipUpdater::Open(absolute, (flags & kArchiveCreate) != 0, log_, openError);
        reason = ToOpenError(openError);
        if (updater) {
            archive = std::make_unique<Archive>(absolute, std::move(updater),
                                                (flags & kArchiveReadOnly) != 0, log_)
                          .release(); // owned by the caller until its Release
        } else {
            log_.LogF("opening the archive \"%s\" failed: %s", absolute.c_str(), Describe(reason));
        }
    }
    if (error != nullptr)
        *error = archive ? ArchiveOpenError::None : reason;
    return archive;
}

} // namespace pakmodule
