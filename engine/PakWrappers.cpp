/*
 * Free functions that reach the engine's pak interface through EngineBinding::BoundPak on every
 * call, returning false, zero or null when no binding is published. Paths are converted to the
 * local file-name encoding before they reach the engine. Mounting, lookups and raw reads pass
 * straight through. The archive functions open, search, edit and release archives the engine
 * returns. Two composite operations read a packed file in blocks, one to compute its CRC-32 and
 * one to copy it into an archive.
 */
#include "engine/PakWrappers.h"

#include "engine/EngineBinding.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <memory>
#include <new>
#include <zlib.h>

namespace engine {

namespace {

constexpr int kMethodDeflate = kArchiveMethodDeflate;
constexpr int kFastLevel = 2;
constexpr int kSmallLevel = 8;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A packed file opened by a wrapper, closed when it goes.
class PackedFile {
public:
    // The handle comes straight from OpenFile; 0 marks a failed open, and the destructor then
    // closes nothing.
    PackedFile(IPak* pak, const QString& path)
        : pak_(pak), handle_(pak->OpenFile(Native(path).constData(), "rb", 0)) {}
    ~PackedFile() {
        if (handle_ != 0)
            pak_->CloseFile(handle_);
    }
    PackedFile(const PackedFile&) = delete;
    PackedFile& operator=(const PackedFile&) = delete;

    bool IsOpen() const { return handle_ != 0; }
    quint64 Size() const { return pak_->FileSize(handle_); }
    std::size_t Read(unsigned char* buffer, std::size_t count) {
        return pak_->ReadFile(buffer, 1, count, handle_);
    }

private:
    IPak* pak_;
    PakFileHandle handle_;
};

std::unique_ptr<unsigned char[]> Allocate(std::size_t size) {
    // Never asks for zero bytes, so an empty file still gets a non-null buffer; nothrow turns an
    // allocation failure into a null pointer instead of an exception.
    return std::unique_ptr<unsigned char[]>(
        new (std::nothrow) unsigned char[std::max<std::size_t>(size, 1)]);
}

} // namespace

bool OpenPack(const QString& pakPath) {
    IPak* pak = EngineBinding::BoundPak();
    return pak && pak->MountPak(Native(pakPath).constData(), kPakMountFlags, 0);
}

bool ClosePack(const QString& pakPath) {
    IPak* pak = EngineBinding::BoundPak();
    return pak && pak->UnmountPak(Native(pakPath).constData(), kPakMountFlags);
}

bool FindFileInPak(const QString& path) {
    IPak* pak = EngineBinding::BoundPak();
    return pak && pak->FileExists(Native(path).constData(), kPakLookInPaks);
}

PakFileHandle OpenFileInPak(const QString& path) {
    IPak* pak = EngineBinding::BoundPak();
    return pak ? pak->OpenFile(Native(path).constData(), "rb", 0) : 0;
}

quint64 GetFileSizeInPak(PakFileHandle file) {
    IPak* pak = EngineBinding::BoundPak();
    return pak ? pak->FileSize(file) : 0;
}

quint64 GetFileSizeInPakByPath(const QString& path) {
    IPak* pak = EngineBinding::BoundPak();
    return pak ? pak->FileSizeByPath(Native(path).constData(), 0) : 0;
}

std::size_t ReadFileInPak(PakFileHandle file, void* buffer, std::size_t count) {
    IPak* pak = EngineBinding::BoundPak();
    return pak ? pak->ReadFile(buffer, 1, count, file) : 0;
}

void CloseFileInPak(PakFileHandle file) {
    if (IPak* pak = EngineBinding::BoundPak())
        pak->CloseFile(file);
}

IArchive* OpenArchive(const QString& pakPath, bool create, bool readOnly, ArchiveOpenError* error) {
    IPak* pak = EngineBinding::BoundPak();
    if (pak == nullptr) {
        if (error != nullptr)
            *error = ArchiveOpenError::Unreadable;
        return nullptr;
    }
    // Every archive is opened with relative paths; create and readOnly only add flags to that.
    unsigned flags = create ? (kArchiveCreate | kArchiveRelativePaths) : kArchiveRelativePaths;
    if (readOnly)
        flags |= kArchiveReadOnly;
    return pak->OpenArchive(Native(pakPath).constData(), flags, error);
}

bool FindFileInArchive(IArchive* archive, const QString& path) {
    return EngineBinding::BoundPak() && archive &&
           archive->FindFile(Native(path).constData()) != nullptr;
}

bool CloseArchive(IArchive* archive) {
    return EngineBinding::BoundPak() && archive && archive->Release(1) == ArchiveResult::Ok;
}

bool RemoveFile(IArchive* archive, const QString& path) {
    if (!EngineBinding::BoundPak() || archive == nullptr)
        return false;
    const QByteArray native = Native(path);
    // A file that is already absent counts as removed, so repeated removal succeeds.
    if (archive->FindFile(native.constData()) == nullptr)
        return true;
    return archive->RemoveFile(native.constData()) == ArchiveResult::Ok;
}

std::optional<quint64> GetPakBytesInUse(const QString& pakPath) {
    IArchive* archive = OpenArchive(pakPath, false, true);
    if (archive == nullptr)
        return std::nullopt;
    const quint64 bytes = archive->BytesInUse();
    (void)archive->Release(1); // read-only: nothing to save
    return bytes;
}

bool ComputeCrcFileInPak(const QString& path, quint32& crc) {
    IPak* pak = EngineBinding::BoundPak();
    if (pak == nullptr)
        return false;
    PackedFile file(pak, path);
    if (!file.IsOpen())
        return false;
    quint64 remaining = file.Size();
    // The buffer covers at most one read block. A file of two and a half blocks is read as two
    // full blocks and then a half one.
    const auto block = static_cast<std::size_t>(std::min<quint64>(remaining, kPakReadBlock));
    const std::unique_ptr<unsigned char[]> buffer = Allocate(block);
    if (!buffer)
        return false;
    // Starts from zlib's initial CRC value; an empty file skips the loop and yields that value.
    uLong running = crc32(0L, Z_NULL, 0);
    while (remaining > 0) {
        const std::size_t got = file.Read(buffer.get(), block);
        // A zero read before the expected size, or more bytes than remain, ends with failure
        // rather than a wrong CRC.
        if (got == 0 || got > remaining)
            return false;
        running = crc32_z(running, buffer.get(), got);
        remaining -= got;
    }
    crc = static_cast<quint32>(running);
    return true;
}

bool UpdateFile(IArchive* archive, const QString& source, const QString& target, bool fastLevel) {
    IPak* pak = EngineBinding::BoundPak();
    if (pak == nullptr || archive == nullptr)
        return false;
    PackedFile file(pak, source);
    if (!file.IsOpen())
        return false;
    const quint64 size = file.Size();
    const int level = fastLevel ? kFastLevel : kSmallLevel;
    const QByteArray name = Native(target);

    std::unique_ptr<unsigned char[]> own;
    unsigned char* buffer = EngineBinding::SharedReadBuffer();
    // The launcher's shared buffer is used only for files that fit in one read block. Otherwise,
    // or in the installer, a buffer of at most one block is allocated here.
    if (buffer == nullptr || size > kPakReadBlock) {
        own = Allocate(static_cast<std::size_t>(std::min<quint64>(size, kPakReadBlock)));
        buffer = own.get();
    }
    if (buffer == nullptr)
        return false;

    // A file of at most one block is read whole and compressed in one UpdateFile call. Larger
    // files are announced with their total size and then appended block by block.
    if (size <= kPakReadBlock) {
        const auto whole = static_cast<std::size_t>(size);
        // An empty file skips the read and is still written to the archive.
        if (whole > 0 && file.Read(buffer, whole) != whole)
            return false;
        return archive->UpdateFile(name.constData(), buffer, size, kMethodDeflate, level) ==
               ArchiveResult::Ok;
    }
    if (archive->BeginStreamedFile(name.constData(), size) != ArchiveResult::Ok)
        return false;
    for (quint64 written = 0; written < size;) {
        const std::size_t got = file.Read(
            buffer, static_cast<std::size_t>(std::min<quint64>(size - written, kPakReadBlock)));
        if (got == 0)
            return false;
        // Each piece is appended as soon as it is read, so the same buffer serves the next block.
        if (archive->AppendStreamedPiece(name.constData(), size, buffer, got, -1) !=
            ArchiveResult::Ok)
            return false;
        written += got;
    }
    return true;
}

} // namespace engine
