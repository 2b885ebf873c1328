/*
 * Streams one entry's unpacked bytes out of an open archive. Open checks the entry and its local
 * header and positions the reader at the data. Each Read then either copies stored bytes directly
 * or inflates compressed ones through a fixed input buffer, keeping a running CRC-32 that is
 * compared when the read completes the entry. Once a read fails, `failed_` keeps every later read
 * at 0.
 */
#include "pakmodule/src/ZipEntryReader.h"

#include "pakmodule/src/ByteOrder.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/ZipFormat.h"

#include <algorithm>
#include <climits>

namespace pakmodule {

namespace {

// Compressed bytes are read from the file in pieces of this size.
constexpr std::size_t kInputChunk = 256 * 1024;
// zlib counts in unsigned int; larger requests are served in steps.
constexpr std::size_t kMaxStep = 1u << 30;

} // namespace

std::unique_ptr<ZipEntryReader> ZipEntryReader::Open(std::shared_ptr<const FileDescriptor> file,
                                                     const ZipEntry& entry, std::uint64_t dataEnd) {
    // Encrypted entries, methods other than stored and deflated, and stored entries whose two
    // sizes differ are refused.
    if ((entry.flags & zip::kFlagEncrypted) != 0)
        return nullptr;
    if (entry.method != zip::kMethodStored && entry.method != zip::kMethodDeflated)
        return nullptr;
    if (entry.method == zip::kMethodStored && entry.compressedSize != entry.size)
        return nullptr;
    unsigned char header[zip::kLocalHeaderSize];
    if (!ReadAt(file->Get(), header, sizeof header, entry.localHeaderOffset))
        return nullptr;
    if (ReadLe32(header) != zip::kLocalHeaderSignature)
        return nullptr;
    // The data follows the local header's own name and extra field, whose lengths can differ from
    // those in the central record.
    const std::uint64_t dataOffset = entry.localHeaderOffset + zip::kLocalHeaderSize +
                                     ReadLe16(header + 26) + ReadLe16(header + 28);
    // The whole compressed data must end by `dataEnd`; the first test keeps the subtraction from
    // wrapping.
    if (dataOffset > dataEnd || entry.compressedSize > dataEnd - dataOffset)
        return nullptr;
    std::unique_ptr<ZipEntryReader> reader(new ZipEntryReader(std::move(file), entry, dataOffset));
    if (entry.method == zip::kMethodDeflated) {
        // Negative window bits select raw deflate without a zlib header, the form zip entries
        // store.
        if (inflateInit2(&reader->stream_, -MAX_WBITS) != Z_OK)
            return nullptr;
        reader->inflating_ = true;
        reader->input_.resize(kInputChunk);
    }
    return reader;
}

ZipEntryReader::ZipEntryReader(std::shared_ptr<const FileDescriptor> file, const ZipEntry& entry,
                               std::uint64_t dataOffset)
    : file_(std::move(file)), method_(entry.method), expectedCrc_(entry.crc), size_(entry.size),
      inputOffset_(dataOffset), inputRemaining_(entry.compressedSize) {}

ZipEntryReader::~ZipEntryReader() {
    if (inflating_)
        inflateEnd(&stream_);
}

std::size_t ZipEntryReader::Read(void* buffer, std::size_t count) {
    if (failed_ || produced_ >= size_ || count == 0)
        return 0;
    // Clamping makes the last read end exactly at `size_`, where the CRC is checked. For example,
    // with `size_` 10 and 6 bytes produced, a request for 100 bytes asks for 4.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - produced_));
    auto* out = static_cast<unsigned char*>(buffer);
    const std::size_t got =
        method_ == zip::kMethodStored ? ReadStored(out, count) : ReadDeflated(out, count);
    // Getting nothing before the end counts as damage, and the failure sticks.
    if (got == 0) {
        failed_ = true;
        return 0;
    }
    for (std::size_t done = 0; done < got;) {
        const std::size_t step = std::min(got - done, kMaxStep);
        crc_ = static_cast<std::uint32_t>(crc32(crc_, out + done, static_cast<uInt>(step)));
        done += step;
    }
    produced_ += got;
    // On a mismatch the final bytes are already in `buffer`, but 0 is returned so the caller does
    // not take them as data.
    if (produced_ == size_ && crc_ != expectedCrc_) {
        failed_ = true;
        return 0;
    }
    return got;
}

std::size_t ZipEntryReader::ReadStored(unsigned char* out, std::size_t count) {
    // Read never asks for more than remains and stored entries have equal sizes, so
    // `inputRemaining_` cannot go below zero.
    if (!ReadAt(file_->Get(), out, count, inputOffset_))
        return 0;
    inputOffset_ += count;
    inputRemaining_ -= count;
    return count;
}

std::size_t ZipEntryReader::ReadDeflated(unsigned char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // Input is refilled only once zlib has used all of it, so no unread input is dropped.
        if (stream_.avail_in == 0 && inputRemaining_ > 0) {
            const auto chunk =
                static_cast<std::size_t>(std::min<std::uint64_t>(inputRemaining_, input_.size()));
            if (!ReadAt(file_->Get(), input_.data(), chunk, inputOffset_))
                return 0;
            inputOffset_ += chunk;
            inputRemaining_ -= chunk;
            stream_.next_in = input_.data();
            stream_.avail_in = static_cast<uInt>(chunk);
        }
        // Output per call is limited because zlib's counters are unsigned int.
        const std::size_t step = std::min(count - done, kMaxStep);
        stream_.next_out = out + done;
        stream_.avail_out = static_cast<uInt>(step);
        const int status = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t made = step - stream_.avail_out;
        done += made;
        if (status == Z_STREAM_END) {
            // The stream may not end before the entry's size is reached.
            return produced_ + done == size_ ? done : 0;
        }
        // Any status other than Z_OK ends the read as damage, except Z_BUF_ERROR after some output
        // was made.
        if (status != Z_OK && !(status == Z_BUF_ERROR && made > 0))
            return 0;
        if (made == 0 && stream_.avail_in == 0 && inputRemaining_ == 0)
            return 0; // the compressed data ran out early
    }
    return done;
}

} // namespace pakmodule
