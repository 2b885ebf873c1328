#pragma once

#include "pakmodule/src/FileDescriptor.h"
#include "pakmodule/src/ZipEntry.h"
#include "pakmodule/src/ZipEntryReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pakmodule {

class Log;

// A pak mounted for reading: its directory in memory, looked up by the
// key of a packed file's path relative to the pak's folder.
class MountedPak {
public:
    // Null when the file cannot be read as a zip archive, or (with `inUse`
    // set) while an update holds it. The pak is shared for reading for as
    // long as it stays mounted.
    static std::unique_ptr<MountedPak> Open(const std::string& absolutePath, Log& log, bool& inUse);

    const std::string& Path() const { return path_; }
    const std::string& Folder() const { return folder_; }
    const ZipEntry* Find(const std::string& key) const;
    std::unique_ptr<ZipEntryReader> OpenEntry(const ZipEntry& entry) const;

private:
    MountedPak(std::string path, std::shared_ptr<const FileDescriptor> file);

    std::string path_;
    std::string folder_;
    std::shared_ptr<const FileDescriptor> file_;
    std::vector<ZipEntry> entries_;
    std::uint64_t dataEnd_ = 0;
    std::unordered_map<std::string, std::size_t> index_;
};

} // namespace pakmodule
