#include "pakmodule/src/ZipUpdater.h"

#include "pakmodule/src/ArchiveFile.h"
#include "pakmodule/src/CrashPoint.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/Log.h"
#include "pakmodule/src/PakPath.h"
#include "pakmodule/src/ZipDirectoryReader.h"
#include "pakmodule/src/ZipDirectoryWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pakmodule {

namespace {

ZipUpdater::OpenError ToOpenError(ArchiveFile::Error error) {
    switch (error) {
    case ArchiveFile::Error::None:
        return ZipUpdater::OpenError::None;
    case ArchiveFile::Error::Missing:
        return ZipUpdater::OpenError::Missing;
    case ArchiveFile::Error::CreateFailed:
        return ZipUpdater::OpenError::CreateFailed;
    case ArchiveFile::Error::Unreadable:
        break;
    }
    return ZipUpdater::OpenError::Unreadable;
}

} // namespace

std::unique_ptr<ZipUpdater> ZipUpdater::Open(const std::string& path, bool create, Log& log,
                                             OpenError& error) {
    ArchiveFile::Opened opened = ArchiveFile::OpenForUpdate(path, create, log);
    error = ToOpenError(opened.error);
    if (opened.error != ArchiveFile::Error::None)
        return nullptr;
    std::unique_ptr<ZipUpdater> updater(new ZipUpdater(path, std::move(opened.fd), log));
    // A new archive is taken back when the updater goes without a commit.
    updater->created_ = opened.created;
    updater->dirty_ = opened.created;
    ZipDirectoryReader::Result read = ZipDirectoryReader::Read(updater->fd_.Get());
    if (read.error != ZipReadError::None) {
        error = read.error == ZipReadError::NotAnArchive ? OpenError::NotAnArchive
                                                         : OpenError::Unreadable;
        return nullptr;
    }
    ZipDirectory& directory = read.directory;
    updater->comment_ = std::move(directory.comment);
    updater->appendOffset_ = directory.directoryOffset;
    updater->savedSize_ = directory.fileSize;
    updater->savedDirectoryOffset_ = directory.directoryOffset;
    updater->savedTail_ = directory.tail;
    updater->readDirectory_ = std::move(directory.tail);
    updater->entries_.reserve(directory.entries.size() + 64);
    updater->index_.reserve(directory.entries.size() + 64);
    for (ZipEntry& entry : directory.entries)
        updater->Insert(std::move(entry));
    return updater;
}

ZipUpdater::ZipUpdater(std::string path, FileDescriptor fd, Log& log)
    : path_(std::move(path)), fd_(std::move(fd)), log_(log) {}

ZipUpdater::~ZipUpdater() {
    if (dirty_)
        Rollback();
}

namespace {

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

} // namespace

void ZipUpdater::Insert(ZipEntry entry) {
    entries_.push_back(std::move(entry));
    removed_.push_back(false);
    previous_.push_back(kNoEntry);
    const ZipEntry& stored = entries_.back();
    if (stored.safeName && !stored.isFolder) {
        const auto [slot, added] =
            index_.try_emplace(PakPath::Key(*stored.safeName), entries_.size() - 1);
        if (!added) {
            previous_.back() = slot->second;
            slot->second = entries_.size() - 1;
        }
    }
}

void ZipUpdater::RemoveKey(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return;
    for (std::size_t position = found->second; position != kNoEntry; position = previous_[position])
        removed_[position] = true;
    index_.erase(found);
}

const ZipEntry* ZipUpdater::Find(const std::string& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second];
}

bool ZipUpdater::Remove(const std::string& key) {
    if (index_.find(key) == index_.end())
        return false;
    RemoveKey(key);
    dirty_ = true;
    return true;
}

std::string ZipUpdater::StoredName(const std::string& name) const {
    // A replaced file keeps the spelling it had in the archive.
    const ZipEntry* existing = Find(PakPath::Key(name));
    return existing ? *existing->safeName : name;
}

bool ZipUpdater::Add(const std::string& name, const void* data, std::uint64_t size, int method,
                     int level) {
    stream_.reset();
    dirty_ = true;
    if (!Journal())
        return false;
    std::unique_ptr<ZipEntryWriter> writer =
        ZipEntryWriter::Begin(fd_.Get(), appendOffset_, StoredName(name), size, method, level);
    if (!writer || !writer->Write(data, size))
        return false;
    std::uint64_t end = 0;
    std::optional<ZipEntry> entry = writer->Finish(end);
    if (!entry)
        return false;
    RemoveKey(PakPath::Key(name));
    Insert(std::move(*entry));
    appendOffset_ = end;
    return true;
}

bool ZipUpdater::BeginStream(const std::string& name, std::uint64_t size, int method, int level) {
    stream_.reset();
    dirty_ = true;
    if (!Journal())
        return false;
    stream_ =
        ZipEntryWriter::Begin(fd_.Get(), appendOffset_, StoredName(name), size, method, level);
    if (!stream_)
        return false;
    return size > 0 || AppendStream(nullptr, 0);
}

bool ZipUpdater::AppendStream(const void* data, std::uint64_t count) {
    if (!stream_)
        return false;
    if (!stream_->Write(data, count)) {
        stream_.reset();
        return false;
    }
    if (stream_->Received() < stream_->Size())
        return true;
    std::uint64_t end = 0;
    std::optional<ZipEntry> entry = stream_->Finish(end);
    stream_.reset();
    if (!entry)
        return false;
    RemoveKey(PakPath::Key(*entry->safeName));
    Insert(std::move(*entry));
    appendOffset_ = end;
    return true;
}

std::string ZipUpdater::StreamName() const {
    return stream_ ? stream_->Name() : std::string();
}

std::uint64_t ZipUpdater::StreamSize() const {
    return stream_ ? stream_->Size() : 0;
}

bool ZipUpdater::Journal() {
    if (!journal_)
        journal_ = ArchiveJournal::Begin(path_, fd_.Get(), savedDirectoryOffset_, savedTail_, log_);
    return journal_ != nullptr;
}

bool ZipUpdater::Commit() {
    stream_.reset();
    if (!dirty_)
        return true;
    std::vector<const ZipEntry*> live;
    live.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!removed_[i])
            live.push_back(&entries_[i]);
    const std::string directory =
        ZipDirectoryWriter::Build(live, readDirectory_, appendOffset_, comment_);
    const std::uint64_t end = appendOffset_ + directory.size();
    if (!Journal() ||
        !CrashPoint::WriteAt("directory", fd_.Get(), directory.data(), directory.size(),
                             appendOffset_) ||
        ::ftruncate(fd_.Get(), static_cast<off_t>(end)) != 0 || ::fdatasync(fd_.Get()) != 0) {
        Rollback();
        return false;
    }
    CrashPoint::Pass("directory-synced");
    // The commit is done once the journal no longer applies.
    if (!journal_->Finish()) {
        Rollback();
        return false;
    }
    journal_.reset();
    created_ = false;
    dirty_ = false;
    savedSize_ = end;
    savedDirectoryOffset_ = appendOffset_;
    savedTail_ = directory;
    return true;
}

bool ZipUpdater::Rollback() {
    stream_.reset();
    dirty_ = false;
    if (created_) {
        created_ = false;
        // Gone for good before its journal goes, which would put it back empty.
        const bool removed = ::unlink(path_.c_str()) == 0 && SyncFolderOf(path_);
        if (!removed)
            log_.LogF("%s: the new archive could not be removed: %s", path_.c_str(),
                      std::strerror(errno));
        if (removed && journal_)
            journal_->Discard();
        journal_.reset();
        return removed;
    }
    if (!journal_)
        return true; // nothing was written
    if (!ArchiveJournal::PutBack(fd_.Get(), savedDirectoryOffset_, savedTail_)) {
        log_.LogF("%s: the archive could not be put back (%s); its journal stays for the next "
                  "open",
                  path_.c_str(), std::strerror(errno));
        journal_.reset();
        return false;
    }
    journal_->Discard();
    journal_.reset();
    return true;
}

} // namespace pakmodule
