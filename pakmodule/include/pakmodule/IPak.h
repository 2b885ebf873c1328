#pragma once

#include <cstddef>
#include <cstdint>

struct IArchive;

// An open packed file: an id in the pak system's table; 0 means no file.
using PakFileHandle = std::uint32_t;

// Flags of MountPak and UnmountPak as the programs pass them.
inline constexpr unsigned kPakMountFlags = 0x10000;
// Where FileExists looks: the mounted paks.
inline constexpr unsigned kPakLookInPaks = 2;

// Flags of OpenArchive.
inline constexpr unsigned kArchiveRelativePaths = 0x001; // always the case here
inline constexpr unsigned kArchiveReadOnly = 0x004;      // changes are refused
inline constexpr unsigned kArchiveCreate = 0x200;        // a missing pak is created

// Why OpenArchive gave no archive.
enum class ArchiveOpenError : int {
    None = 0,
    Missing,      // no such file and no create flag
    Unreadable,   // the file could not be opened or read, or another update or
                  // a mount holds it
    NotAnArchive, // the file was read and is not a zip archive
    CreateFailed, // a missing pak could not be created
};

// The engine's pak file system. Paths are full paths (UTF-8); "\\" and "/"
// are alike and case is ignored. A packed file of a mounted pak is named by
// the pak's folder joined with its path inside the pak.
struct IPak {
    // A pak stays shared for reading while mounted: an update of it cannot
    // be had meanwhile, and a pak that an update holds does not mount.
    virtual bool MountPak(const char* pakPath, unsigned flags, int reserved) = 0;
    virtual bool UnmountPak(const char* pakPath, unsigned flags) = 0;

    // Opens a packed file for reading (mode "rb"); 0 when no mounted pak has it.
    virtual PakFileHandle OpenFile(const char* path, const char* mode, unsigned flags) = 0;
    // Reads up to elementSize * count bytes; gives the number of whole
    // elements read, 0 at the end or on an error (a damaged file included).
    virtual std::size_t ReadFile(void* buffer, std::size_t elementSize, std::size_t count,
                                 PakFileHandle file) = 0;
    // Unpacked size of a packed file; 0 when no mounted pak has it.
    virtual std::uint64_t FileSizeByPath(const char* path, unsigned flags) = 0;
    virtual std::uint64_t FileSize(PakFileHandle file) = 0;
    virtual void CloseFile(PakFileHandle file) = 0;
    virtual bool FileExists(const char* path, unsigned where) = 0;

    // Opens a pak for changes; null when it cannot be had, with the reason in
    // `error` when that is not null.
    virtual IArchive* OpenArchive(const char* pakPath, unsigned flags, ArchiveOpenError* error) = 0;

protected:
    ~IPak() = default;
};
