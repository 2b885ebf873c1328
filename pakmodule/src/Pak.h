#pragma once

#include "pakmodule/IPak.h"
#include "pakmodule/src/HandleTable.h"
#include "pakmodule/src/MountedPak.h"
#include "pakmodule/src/ZipEntryReader.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pakmodule {

class Log;

// The pak file system: mounted paks, packed files open for reading and
// archives opened for changes.
class Pak final : public IPak {
public:
    explicit Pak(Log& log);

    bool MountPak(const char* pakPath, unsigned flags, int reserved) override;
    bool UnmountPak(const char* pakPath, unsigned flags) override;
    PakFileHandle OpenFile(const char* path, const char* mode, unsigned flags) override;
    std::size_t ReadFile(void* buffer, std::size_t elementSize, std::size_t count,
                         PakFileHandle file) override;
    std::uint64_t FileSizeByPath(const char* path, unsigned flags) override;
    std::uint64_t FileSize(PakFileHandle file) override;
    void CloseFile(PakFileHandle file) override;
    bool FileExists(const char* path, unsigned where) override;
    IArchive* OpenArchive(const char* pakPath, unsigned flags, ArchiveOpenError* error) override;

private:
    struct Found {
        const MountedPak* pak = nullptr;
        const ZipEntry* entry = nullptr;
    };
    // The newest mounted pak that holds the file; caller holds the lock.
    Found Lookup(const char* path) const;

    Log& log_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<MountedPak>> mounted_;
    HandleTable<ZipEntryReader> files_;
};

} // namespace pakmodule
