/*
 * Adapts the IArchive calls onto a ZipUpdater for one archive file. Each call that takes a path
 * first turns the caller's full path into an entry name relative to the archive's folder through
 * Name, and rejects paths that give none. Write calls are refused when the archive was opened
 * read-only. A streamed file is written by one BeginStreamedFile followed by AppendStreamedPiece
 * calls for the same name, while the updater keeps the open stream's name and size. Release
 * commits the changes and deletes this object, so no call may follow it.
 */
#include "pakmodule/src/Archive.h"

#include "pakmodule/src/Log.h"
#include "pakmodule/src/PakPath.h"

namespace pakmodule {

namespace {

// Streamed files get the fast level that the programs ask for every file.
constexpr int kStreamLevel = 2;

} // namespace

Archive::Archive(std::string path, std::unique_ptr<ZipUpdater> updater, bool readOnly, Log& log)
    : path_(std::move(path)), folder_(PakPath::Folder(path_)), updater_(std::move(updater)),
      readOnly_(readOnly), log_(log) {}

// Resolves the path to an absolute one, makes it relative to the archive's folder, and returns
// SafeEntryName's result. A null path, or one that RelativeTo cannot place under the folder, gives
// no name.
std::optional<std::string> Archive::Name(const char* path) const {
    if (path == nullptr)
        return std::nullopt;
    const std::string absolute = PakPath::Absolute(path);
    const std::optional<std::string> relative = PakPath::RelativeTo(folder_, absolute);
    if (!relative)
        return std::nullopt;
    return PakPath::SafeEntryName(*relative);
}

ArchiveResult Archive::Release(int) {
    // Takes ownership of this object, so it is deleted on every return, including WriteFailed; the
    // Archive must therefore have been allocated with new.
    const std::unique_ptr<Archive> self(this);
    // A non-empty stream name means BeginStreamedFile was called and the stream was not ended
    // before Release; only a log line is written here.
    if (!updater_->StreamName().empty())
        log_.LogF("%s: the unfinished file \"%s\" is left out", path_.c_str(),
                  updater_->StreamName().c_str());
    if (updater_->Commit())
        return ArchiveResult::Ok;
    log_.LogF("%s: the changes could not be saved; the archive is left as it was", path_.c_str());
    return ArchiveResult::WriteFailed;
}

ArchiveResult Archive::UpdateFile(const char* path, const void* data, std::uint64_t size,
                                  int method, int level) {
    // ReadOnly is checked before the path, so a read-only archive reports ReadOnly even for a path
    // outside its folder.
    if (readOnly_)
        return ArchiveResult::ReadOnly;
    const std::optional<std::string> name = Name(path);
    if (!name) {
        log_.LogF("%s: \"%s\" is not a file in the archive's folder", path_.c_str(),
                  path ? path : "");
        return ArchiveResult::BadPath;
    }
    // Null data is accepted only with size 0, which lets an empty file be written. The method must
    // be store or deflate, while the level is passed to the updater unchecked.
    if ((data == nullptr && size > 0) ||
        (method != kArchiveMethodStore && method != kArchiveMethodDeflate))
        return ArchiveResult::BadArguments;
    if (!updater_->Add(*name, data, size, method, level)) {
        log_.LogF("%s: writing \"%s\" failed", path_.c_str(), name->c_str());
        return ArchiveResult::WriteFailed;
    }
    return ArchiveResult::Ok;
}

ArchiveResult Archive::BeginStreamedFile(const char* path, std::uint64_t totalSize) {
    if (readOnly_)
        return ArchiveResult::ReadOnly;
    const std::optional<std::string> name = Name(path);
    if (!name)
        return ArchiveResult::BadPath;
    // A streamed file is always deflated at kStreamLevel, whatever method a whole-file update
    // would have used.
    if (!updater_->BeginStream(*name, totalSize, kArchiveMethodDeflate, kStreamLevel)) {
        log_.LogF("%s: writing \"%s\" failed", path_.c_str(), name->c_str());
        return ArchiveResult::WriteFailed;
    }
    return ArchiveResult::Ok;
}

ArchiveResult Archive::AppendStreamedPiece(const char* path, std::uint64_t totalSize,
                                           const void* data, std::uint64_t pieceSize,
                                           std::int64_t offset) {
    if (readOnly_)
        return ArchiveResult::ReadOnly;
    const std::optional<std::string> name = Name(path);
    if (!name)
        return ArchiveResult::BadPath;
    const std::string streaming = updater_->StreamName();
    // The names are compared through Key, the same form that Remove and Find look entries up by,
    // so a piece must name the file whose stream is open.
    if (streaming.empty() || PakPath::Key(streaming) != PakPath::Key(*name))
        return ArchiveResult::NoStream;
    // Only appends in order are accepted (offset -1), and totalSize must equal the size given to
    // BeginStreamedFile.
    if (offset != -1 || totalSize != updater_->StreamSize() || (data == nullptr && pieceSize > 0))
        return ArchiveResult::BadArguments;
    if (!updater_->AppendStream(data, pieceSize)) {
        log_.LogF("%s: writing \"%s\" failed", path_.c_str(), name->c_str());
        return ArchiveResult::WriteFailed;
    }
    return ArchiveResult::Ok;
}

ArchiveResult Archive::RemoveFile(const char* path) {
    if (readOnly_)
        return ArchiveResult::ReadOnly;
    const std::optional<std::string> name = Name(path);
    if (!name)
        return ArchiveResult::BadPath;
    // The updater's false from Remove is reported as NotFound.
    return updater_->Remove(PakPath::Key(*name)) ? ArchiveResult::Ok : ArchiveResult::NotFound;
}

const void* Archive::FindFile(const char* path) {
    const std::optional<std::string> name = Name(path);
    // Lookup also works on a read-only archive; a bad path gives null just as a missing entry
    // does.
    return name ? updater_->Find(PakPath::Key(*name)) : nullptr;
}

std::uint64_t Archive::BytesInUse() {
    return updater_->BytesInUse();
}

} // namespace pakmodule
