/*
 * Writes one new entry into an archive file from a given offset, never past a byte limit. Begin
 * builds the local header and only queues it. Write runs the data through the CRC-32 and, for
 * deflated entries, through zlib, while Put gathers bytes in a queue that Flush writes at
 * `writeOffset_`. Finish drains the compressor, patches the CRC and compressed size into the local
 * header (in the queue or in the file) and builds the central record. The order of calls is Begin,
 * any number of Write calls, then Finish once the declared size has been received.
 */
#include "pakmodule/src/ZipEntryWriter.h"

#include "pakmodule/src/ByteOrder.h"
#include "pakmodule/src/CrashPoint.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/PakPath.h"
#include "pakmodule/src/ZipFormat.h"

#include <algorithm>
#include <ctime>

namespace pakmodule {

namespace {

// Deflated output is collected in a buffer of at most this size before it is queued.
constexpr std::size_t kOutputChunk = 256 * 1024;
// Queued bytes are written out before the queue would grow past this; single pieces of this size
// or more bypass the queue.
constexpr std::size_t kQueueLimit = 1024 * 1024;
constexpr std::uint64_t kMaxStep = 1u << 30; // zlib counts in unsigned int

// DOS time keeps seconds in 2-second steps, so 14:30:46 becomes 14<<11 | 30<<5 | 23 = 29655. Years
// before 1980, the earliest DOS year, are clamped to it.
void DosTime(std::uint16_t& time, std::uint16_t& date) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = std::max(local.tm_year + 1900, 1980);
    time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

// A name with any byte at 0x80 or above gets the UTF-8 flag in Begin.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::uint64_t ZipEntryWriter::WorstCaseLength(const std::string& name, std::uint64_t size,
                                              int method) {
    // Local header with its zip64 field; deflate's output never exceeds
    // compressBound (stored blocks at worst) by more than a few bytes.
    const std::uint64_t header = zip::kLocalHeaderSize + name.size() + 20;
    // The deflate bound adds size/4096 + size/16384 + size/2^25 + 64, so 1048576 bytes gives
    // 1048576 + 256 + 64 + 0 + 64 = 1048960. The 20 header bytes are the zip64 extra field,
    // counted whether or not it is written.
    const std::uint64_t data = method == zip::kMethodStored
                                   ? size
                                   : size + (size >> 12) + (size >> 14) + (size >> 25) + 64;
    return header + data;
}

std::unique_ptr<ZipEntryWriter> ZipEntryWriter::Begin(int fd, std::uint64_t offset,
                                                      std::uint64_t limit, std::string name,
                                                      std::uint64_t size, int method, int level) {
    if (method != zip::kMethodStored && method != zip::kMethodDeflated)
        return nullptr;
    // The name's length must fit the header's 16-bit field.
    if (name.empty() || name.size() > 0xFFFF)
        return nullptr;
    std::unique_ptr<ZipEntryWriter> writer(
        new ZipEntryWriter(fd, offset, limit, std::move(name), size, method));
    if (method == zip::kMethodDeflated) {
        // Negative levels mean zlib's default, and levels above 9 are cut to 9.
        level = level < 0 ? Z_DEFAULT_COMPRESSION : std::min(level, 9);
        if (deflateInit2(&writer->stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            return nullptr;
        writer->deflating_ = true;
        // The output buffer never needs to exceed what the whole entry can compress to.
        writer->output_.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(kOutputChunk, deflateBound(&writer->stream_, size))));
        // Room for the worst case of the compressed size decides the header form.
        writer->zip64Local_ = compressBound(size) >= zip::kSize32Max;
    } else {
        // A stored entry's compressed size equals its size, so the size alone decides the header
        // form.
        writer->zip64Local_ = size >= zip::kSize32Max;
    }
    DosTime(writer->time_, writer->date_);
    if (!IsAscii(writer->name_))
        writer->flags_ |= zip::kFlagUtf8Name;

    std::string header;
    AppendLe32(header, zip::kLocalHeaderSignature);
    AppendLe16(header, writer->zip64Local_ ? zip::kVersionZip64 : zip::kVersionDefault);
    AppendLe16(header, writer->flags_);
    AppendLe16(header, writer->method_);
    AppendLe16(header, writer->time_);
    AppendLe16(header, writer->date_);
    AppendLe32(header, 0); // CRC-32, filled in by Finish
    // In the zip64 form, both 32-bit sizes hold kSize32Max and the real values go into the extra
    // field; otherwise the compressed size starts at 0 and Finish overwrites it.
    AppendLe32(header, writer->zip64Local_ ? zip::kSize32Max : 0);
    AppendLe32(header, writer->zip64Local_ ? zip::kSize32Max : static_cast<std::uint32_t>(size));
    AppendLe16(header, static_cast<std::uint16_t>(writer->name_.size()));
    AppendLe16(header, writer->zip64Local_ ? 20 : 0);
    header += writer->name_;
    if (writer->zip64Local_) {
        AppendLe16(header, zip::kZip64ExtraId);
        AppendLe16(header, 16);
        AppendLe64(header, size);
        AppendLe64(header, 0); // compressed size, filled in by Finish
    }
    // An entry whose header alone would pass `limit` is refused before anything is written.
    if (offset + header.size() > limit)
        return nullptr;
    // The header is queued, not written, so Finish can patch it in memory if nothing has reached
    // the file yet.
    writer->queued_.assign(header.begin(), header.end());
    return writer;
}

ZipEntryWriter::ZipEntryWriter(int fd, std::uint64_t offset, std::uint64_t limit, std::string name,
                               std::uint64_t size, int method)
    : fd_(fd), headerOffset_(offset), writeOffset_(offset), limit_(limit), name_(std::move(name)),
      size_(size), method_(static_cast<std::uint16_t>(method)) {}

ZipEntryWriter::~ZipEntryWriter() {
    if (deflating_)
        deflateEnd(&stream_);
}

bool ZipEntryWriter::Write(const void* data, std::uint64_t count) {
    // Bytes beyond the declared size are refused, because that size is already in the header.
    if (count > size_ - received_)
        return false;
    const auto* in = static_cast<const unsigned char*>(data);
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t step = std::min(count - done, kMaxStep);
        // The CRC covers the uncompressed bytes, computed in steps because crc32 takes an unsigned
        // int length.
        crc_ = static_cast<std::uint32_t>(crc32(crc_, in + done, static_cast<uInt>(step)));
        if (method_ == zip::kMethodStored) {
            if (!Put(in + done, static_cast<std::size_t>(step)))
                return false;
            compressed_ += step;
        } else {
            stream_.next_in = const_cast<unsigned char*>(in + done);
            stream_.avail_in = static_cast<uInt>(step);
            if (!Deflate(Z_NO_FLUSH))
                return false;
        }
        done += step;
        received_ += step;
    }
    return true;
}

bool ZipEntryWriter::Deflate(int flush) {
    for (;;) {
        stream_.next_out = output_.data();
        stream_.avail_out = static_cast<uInt>(output_.size());
        const int status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR)
            return false;
        const std::size_t made = output_.size() - stream_.avail_out;
        if (made > 0) {
            if (!Put(output_.data(), made))
                return false;
            compressed_ += made;
        }
        // Z_FINISH is complete only at Z_STREAM_END; otherwise, free room left in `output_` means
        // zlib has taken all the input it was given.
        if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_out != 0)
            return true;
    }
}

bool ZipEntryWriter::Put(const unsigned char* data, std::size_t count) {
    // The limit covers both written and queued bytes; `overflowed_` records that the limit, not a
    // write error, stopped this call.
    if (writeOffset_ + queued_.size() + count > limit_) {
        overflowed_ = true;
        return false;
    }
    // The queue is flushed first so that bytes keep their order. With 100 bytes queued and a 2 MiB
    // piece, the 100 bytes are written at `writeOffset_` and the piece right after them.
    if (queued_.size() + count > kQueueLimit && !Flush())
        return false;
    if (count >= kQueueLimit) {
        if (!CrashPoint::WriteAt("entry", fd_, data, count, writeOffset_))
            return false;
        writeOffset_ += count;
        return true;
    }
    queued_.insert(queued_.end(), data, data + count);
    return true;
}

bool ZipEntryWriter::Flush() {
    if (queued_.empty())
        return true;
    if (!CrashPoint::WriteAt("entry", fd_, queued_.data(), queued_.size(), writeOffset_))
        return false;
    // `writeOffset_` advances only after a successful write, so it always marks the end of what is
    // in the file.
    writeOffset_ += queued_.size();
    queued_.clear();
    return true;
}

std::optional<ZipEntry> ZipEntryWriter::Finish(std::uint64_t& end) {
    // Finish needs every declared byte; a short entry yields nothing.
    if (received_ != size_)
        return std::nullopt;
    if (method_ == zip::kMethodDeflated) {
        // Z_FINISH with no further input drains zlib's pending output and ends the stream.
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        if (!Deflate(Z_FINISH))
            return std::nullopt;
    }
    // The CRC-32 and the compressed size go into the local header: in the
    // queue while the header is still there, else into the file.
    unsigned char crc[4];
    WriteLe32(crc, crc_);
    unsigned char compressed[8];
    // The CRC sits at header byte 14 and the 32-bit compressed size at byte 18. In the zip64 form,
    // the compressed size is the extra field's second value: after the name, 4 bytes of field
    // header and 8 bytes of size.
    std::size_t compressedAt = 18;
    std::size_t compressedSize = 4;
    if (zip64Local_) {
        WriteLe64(compressed, compressed_);
        compressedAt = zip::kLocalHeaderSize + name_.size() + 12;
        compressedSize = 8;
    } else {
        WriteLe32(compressed, static_cast<std::uint32_t>(compressed_));
    }
    // An unmoved `writeOffset_` means nothing has been written yet, so the header is still at the
    // front of the queue and is patched there. Otherwise the queue is flushed and both fields are
    // overwritten in the file.
    if (writeOffset_ == headerOffset_) {
        std::copy(crc, crc + 4, queued_.begin() + 14);
        std::copy(compressed, compressed + compressedSize, queued_.begin() + compressedAt);
        if (!Flush())
            return std::nullopt;
    } else if (!Flush() || !WriteAt(fd_, crc, 4, headerOffset_ + 14) ||
               !WriteAt(fd_, compressed, compressedSize, headerOffset_ + compressedAt)) {
        return std::nullopt;
    }

    ZipEntry entry;
    entry.name = name_;
    entry.safeName = PakPath::SafeEntryName(name_);
    entry.flags = flags_;
    entry.method = method_;
    entry.crc = crc_;
    entry.compressedSize = compressed_;
    entry.size = size_;
    entry.localHeaderOffset = headerOffset_;
    // `extentEnd` is the end of the written data; no data descriptor follows it.
    entry.extentEnd = writeOffset_;

    std::string extra;
    // Only values at or above kSize32Max go into the central zip64 field, in the order size,
    // compressed size, offset, which is the order ApplyZip64Extra reads them back.
    const bool bigSize = size_ >= zip::kSize32Max;
    const bool bigCompressed = compressed_ >= zip::kSize32Max;
    const bool bigOffset = headerOffset_ >= zip::kSize32Max;
    if (bigSize)
        AppendLe64(extra, size_);
    if (bigCompressed)
        AppendLe64(extra, compressed_);
    if (bigOffset)
        AppendLe64(extra, headerOffset_);
    if (!extra.empty()) {
        std::string field;
        AppendLe16(field, zip::kZip64ExtraId);
        AppendLe16(field, static_cast<std::uint16_t>(extra.size()));
        extra = field + extra;
    }
    // A zip64 local header also raises the central record's version, even when no central value
    // needs zip64.
    const std::uint16_t version =
        extra.empty() && !zip64Local_ ? zip::kVersionDefault : zip::kVersionZip64;
    std::string& record = entry.centralRecord;
    AppendLe32(record, zip::kCentralHeaderSignature);
    AppendLe16(record, zip::kMadeByUnix | version);
    AppendLe16(record, version);
    AppendLe16(record, flags_);
    AppendLe16(record, method_);
    AppendLe16(record, time_);
    AppendLe16(record, date_);
    AppendLe32(record, crc_);
    AppendLe32(record, bigCompressed ? zip::kSize32Max : static_cast<std::uint32_t>(compressed_));
    AppendLe32(record, bigSize ? zip::kSize32Max : static_cast<std::uint32_t>(size_));
    AppendLe16(record, static_cast<std::uint16_t>(name_.size()));
    AppendLe16(record, static_cast<std::uint16_t>(extra.size()));
    AppendLe16(record, 0); // comment
    AppendLe16(record, 0); // disk
    AppendLe16(record, 0); // internal attributes
    AppendLe32(record, zip::kUnixFileAttributes);
    AppendLe32(record, bigOffset ? zip::kSize32Max : static_cast<std::uint32_t>(headerOffset_));
    record += name_;
    record += extra;
    // `end` tells the caller where the next entry may start.
    end = writeOffset_;
    return entry;
}

} // namespace pakmodule
