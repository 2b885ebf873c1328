#pragma once

#include "pakmodule/src/ZipEntry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace pakmodule {

// Writes one zip entry (local header and data) into an open file at a given
// offset, compressing the data as it arrives. The size is announced at the
// start; the CRC-32 and the compressed size are filled into the local header
// when the entry is finished. Output is gathered into large writes; a small
// entry costs one.
class ZipEntryWriter {
public:
    // Null for an unknown method or when the local header cannot be written.
    // No byte is ever written at or beyond `limit`.
    static std::unique_ptr<ZipEntryWriter> Begin(int fd, std::uint64_t offset, std::uint64_t limit,
                                                 std::string name, std::uint64_t size, int method,
                                                 int level);
    // The most bytes an entry of this name and size can take in the file.
    static std::uint64_t WorstCaseLength(const std::string& name, std::uint64_t size, int method);
    ~ZipEntryWriter();
    ZipEntryWriter(const ZipEntryWriter&) = delete;
    ZipEntryWriter& operator=(const ZipEntryWriter&) = delete;

    const std::string& Name() const { return name_; }
    std::uint64_t Size() const { return size_; }
    std::uint64_t Received() const { return received_; }

    // False on a write error, for bytes beyond the announced size and when
    // the entry would reach the limit (then Overflowed is set).
    bool Write(const void* data, std::uint64_t count);
    bool Overflowed() const { return overflowed_; }
    // Completes the entry once all announced bytes arrived: the entry with its
    // central directory record, and the end of its data in `end`.
    std::optional<ZipEntry> Finish(std::uint64_t& end);

private:
    ZipEntryWriter(int fd, std::uint64_t offset, std::uint64_t limit, std::string name,
                   std::uint64_t size, int method);
    bool Deflate(int flush);
    // Queues bytes for the file; they go out when the buffer is full.
    bool Put(const unsigned char* data, std::size_t count);
    bool Flush();

    int fd_;
    std::uint64_t headerOffset_;
    std::uint64_t writeOffset_;
    std::uint64_t limit_;
    std::string name_;
    std::uint64_t size_;
    std::uint64_t received_ = 0;
    std::uint64_t compressed_ = 0;
    std::uint32_t crc_ = 0;
    std::uint16_t method_;
    std::uint16_t flags_ = 0;
    std::uint16_t time_ = 0;
    std::uint16_t date_ = 0;
    bool zip64Local_ = false;
    bool deflating_ = false;
    bool overflowed_ = false;
    z_stream stream_{};
    std::vector<unsigned char> output_; // deflate's output
    std::vector<unsigned char> queued_; // bytes not yet written, from writeOffset_ on
};

} // namespace pakmodule
