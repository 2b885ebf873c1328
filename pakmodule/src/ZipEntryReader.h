#pragma once

#include "pakmodule/src/FileDescriptor.h"
#include "pakmodule/src/ZipEntry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include <zlib.h>

namespace pakmodule {

// Reads the unpacked bytes of one stored or deflated zip entry in pieces.
// The CRC-32 is checked when the last byte is read: a damaged entry gives
// 0 bytes for that last read rather than wrong data.
class ZipEntryReader {
public:
    // Null for encrypted entries, unknown methods and damaged local headers.
    // `dataEnd` is where the entry's data must end at the latest.
    static std::unique_ptr<ZipEntryReader> Open(std::shared_ptr<const FileDescriptor> file,
                                                const ZipEntry& entry, std::uint64_t dataEnd);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    std::uint64_t Size() const { return size_; }
    // Up to `count` bytes; 0 at the end and after any error.
    std::size_t Read(void* buffer, std::size_t count);

private:
    ZipEntryReader(std::shared_ptr<const FileDescriptor> file, const ZipEntry& entry,
                   std::uint64_t dataOffset);
    std::size_t ReadStored(unsigned char* out, std::size_t count);
    std::size_t ReadDeflated(unsigned char* out, std::size_t count);

    std::shared_ptr<const FileDescriptor> file_;
    std::uint16_t method_;
    std::uint32_t expectedCrc_;
    std::uint64_t size_;
    std::uint64_t inputOffset_;    // next compressed byte in the file
    std::uint64_t inputRemaining_; // compressed bytes not yet read from the file
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool failed_ = false;
    bool inflating_ = false;
    z_stream stream_{};
    std::vector<unsigned char> input_;
};

} // namespace pakmodule
