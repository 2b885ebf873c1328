#pragma once

#include "pakmodule/IArchive.h"
#include "pakmodule/src/ZipUpdater.h"

#include <memory>
#include <optional>
#include <string>

namespace pakmodule {

class Log;

// A pak opened for changes through IPak::OpenArchive; it destroys itself
// in Release.
class Archive final : public IArchive {
public:
    Archive(std::string path, std::unique_ptr<ZipUpdater> updater, bool readOnly, Log& log);

    ArchiveResult Release(int reason) override;
    ArchiveResult UpdateFile(const char* path, const void* data, std::uint64_t size, int method,
                             int level) override;
    ArchiveResult BeginStreamedFile(const char* path, std::uint64_t totalSize) override;
    ArchiveResult AppendStreamedPiece(const char* path, std::uint64_t totalSize, const void* data,
                                      std::uint64_t pieceSize, std::int64_t offset) override;
    ArchiveResult RemoveFile(const char* path) override;
    const void* FindFile(const char* path) override;
    std::uint64_t BytesInUse() override;

private:
    // The name under which a full path is stored; empty outside the folder.
    std::optional<std::string> Name(const char* path) const;

    std::string path_;
    std::string folder_;
    std::unique_ptr<ZipUpdater> updater_;
    bool readOnly_;
    Log& log_;
};

} // namespace pakmodule
