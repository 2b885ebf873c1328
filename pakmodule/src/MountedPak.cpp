/*
 * Opens a pak shared for reading, reads its zip directory once and builds a case-folded name index
 * over it. Lookups then return directory entries, and OpenEntry opens readers over the same shared
 * descriptor. The directory's start marks where entry data ends, and each reader is given that
 * limit.
 */
#include "pakmodule/src/MountedPak.h"

#include "pakmodule/src/ArchiveFile.h"
#include "pakmodule/src/PakPath.h"
#include "pakmodule/src/ZipDirectoryReader.h"

namespace pakmodule {

std::unique_ptr<MountedPak> MountedPak::Open(const std::string& absolutePath, Log& log,
                                             bool& inUse) {
    ArchiveFile::Opened opened = ArchiveFile::OpenForReading(absolutePath, log);
    // inUse is set before the error test, so the caller can tell a held archive from a broken one.
    inUse = opened.error == ArchiveFile::Error::InUse;
    if (opened.error != ArchiveFile::Error::None)
        return nullptr;
    auto file = std::make_shared<const FileDescriptor>(std::move(opened.fd));
    ZipDirectoryReader::Result read = ZipDirectoryReader::Read(file->Get());
    if (read.error != ZipReadError::None)
        return nullptr;
    std::unique_ptr<MountedPak> pak(new MountedPak(absolutePath, std::move(file)));
    pak->dataEnd_ = read.directory.directoryOffset;
    pak->entries_ = std::move(read.directory.entries);
    pak->index_.reserve(pak->entries_.size());
    for (std::size_t i = 0; i < pak->entries_.size(); ++i) {
        const ZipEntry& entry = pak->entries_[i];
        // Entries without a safe name and folder entries stay out of the index, so Find never
        // returns them.
        if (entry.safeName && !entry.isFolder)
            pak->index_[PakPath::Key(*entry.safeName)] = i; // a later duplicate wins
    }
    return pak;
}

MountedPak::MountedPak(std::string path, std::shared_ptr<const FileDescriptor> file)
    : path_(std::move(path)), folder_(PakPath::Folder(path_)), file_(std::move(file)) {}

const ZipEntry* MountedPak::Find(const std::string& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second];
}

std::unique_ptr<ZipEntryReader> MountedPak::OpenEntry(const ZipEntry& entry) const {
    return ZipEntryReader::Open(file_, entry, dataEnd_);
}

} // namespace pakmodule
