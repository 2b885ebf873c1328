#include "pakmodule/src/ZipUpdater.h"

#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/PakPath.h"
#include "pakmodule/src/ZipDirectoryReader.h"
#include "pakmodule/src/ZipDirectoryWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pakmodule {

std::unique_ptr<ZipUpdater> ZipUpdater::Open(const std::string& path, bool create,
                                             OpenError& error) {
    error = OpenError::None;
    bool created = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (!create) {
            error = OpenError::Missing;
            return nullptr;
        }
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = OpenError::CreateFailed;
            return nullptr;
        }
        created = true;
    }
    if (fd < 0) {
        error = OpenError::Unreadable;
        return nullptr;
    }
    FileDescriptor file(fd);
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        error = OpenError::Unreadable;
        return nullptr;
    }
    std::unique_ptr<ZipUpdater> updater(new ZipUpdater(path, std::move(file)));
    if (created) {
        updater->created_ = true;
        updater->dirty_ = true;
        return updater;
    }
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

ZipUpdater::ZipUpdater(std::string path, FileDescriptor fd)
    : path_(std::move(path)), fd_(std::move(fd)) {}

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
    if (!WriteAt(fd_.Get(), directory.data(), directory.size(), appendOffset_) ||
        ::ftruncate(fd_.Get(), static_cast<off_t>(end)) != 0 || ::fdatasync(fd_.Get()) != 0) {
        Rollback();
        return false;
    }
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
        return ::unlink(path_.c_str()) == 0;
    }
    return WriteAt(fd_.Get(), savedTail_.data(), savedTail_.size(), savedDirectoryOffset_) &&
           ::ftruncate(fd_.Get(), static_cast<off_t>(savedSize_)) == 0 &&
           ::fdatasync(fd_.Get()) == 0;
}

} // namespace pakmodule
