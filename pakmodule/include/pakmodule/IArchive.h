#pragma once

#include <cstdint>

// Result of an archive operation; Ok is 0.
enum class ArchiveResult : int {
    Ok = 0,
    NotFound,     // no such file in the archive
    BadPath,      // the path does not name a file inside the archive's folder
    BadArguments, // unknown method, no data, a piece beyond the announced size
    ReadOnly,     // the archive was opened read-only
    WriteFailed,  // the pak file could not be written
    NoStream,     // a piece for a file that was not begun
};

// Compression methods of UpdateFile.
inline constexpr int kArchiveMethodStore = 0;
inline constexpr int kArchiveMethodDeflate = 8;

// A pak opened for changes. Paths are full paths; a file is stored under its
// path relative to the pak's folder. Data handed over is copied (compressed)
// into the pak at once, so the caller may reuse its buffer right after a call.
struct IArchive {
    // Writes the archive's new directory and destroys the archive (argument 1).
    // Ok when every change made is in the pak file; otherwise the pak is left
    // as it was when opened.
    virtual ArchiveResult Release(int reason) = 0;

    // Adds or replaces a file with `size` bytes of `data`, compressed with
    // `method` at zlib `level`.
    virtual ArchiveResult UpdateFile(const char* path, const void* data, std::uint64_t size,
                                     int method, int level) = 0;

    // Adds or replaces a file whose `totalSize` bytes follow in pieces.
    virtual ArchiveResult BeginStreamedFile(const char* path, std::uint64_t totalSize) = 0;
    // The next piece of the file begun with BeginStreamedFile; `offset` -1
    // means right after the previous piece (the only form supported). The
    // file is complete once the pieces reach the total size.
    virtual ArchiveResult AppendStreamedPiece(const char* path, std::uint64_t totalSize,
                                              const void* data, std::uint64_t pieceSize,
                                              std::int64_t offset) = 0;

    virtual ArchiveResult RemoveFile(const char* path) = 0;

    // Non-null when the archive holds the file; valid until the next change.
    virtual const void* FindFile(const char* path) = 0;

    // The bytes of the pak file that its files and directory use as they
    // stand now; space left by replaced and removed files is not counted.
    virtual std::uint64_t BytesInUse() = 0;

protected:
    ~IArchive() = default;
};
