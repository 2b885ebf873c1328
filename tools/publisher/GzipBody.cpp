/*
 * Reads an open file whole into memory with pread from offset 0, leaving the descriptor's position
 * untouched, and compresses it with a gzip wrapper in a single deflate call. Each failure prints
 * its reason to standard error and returns nullopt.
 */
#include "GzipBody.h"

#include <zlib.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <unistd.h>

namespace publisher {
namespace {

constexpr int kGzipWindowBits = 15 + 16; // zlib's window, with a gzip header and trailer
constexpr std::size_t kReadSize = 64 * 1024;

struct DeflateEnd {
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};

} // namespace

std::optional<std::string> GzipOfFile(int fileFd) {
    std::string plain;
    for (off_t offset = 0;;) {
        char block[kReadSize];
        const ssize_t got = ::pread(fileFd, block, sizeof block, offset);
        if (got < 0) {
            std::perror("publisher: reading a file to compress");
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        plain.append(block, static_cast<std::size_t>(got));
        offset += got;
    }

    // zlib counts input in uInt, so a larger buffer could not be passed in one call.
    if (plain.size() > std::numeric_limits<uInt>::max()) {
        std::fprintf(stderr, "publisher: a file of %zu bytes is too large to compress\n",
                     plain.size());
        return std::nullopt;
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        std::fprintf(stderr, "publisher: zlib cannot start compressing: %s\n",
                     stream.msg ? stream.msg : "no message");
        return std::nullopt;
    }
    // From here on deflateEnd runs on every return, so zlib's state is freed after a failure too.
    const std::unique_ptr<z_stream, DeflateEnd> end(&stream);
    // deflateBound gives room for the whole compressed output, so one deflate call with Z_FINISH
    // must reach Z_STREAM_END. Any other result is treated as a failure.
    std::string packed(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        std::fprintf(stderr, "publisher: zlib cannot compress: %s\n",
                     stream.msg ? stream.msg : "no message");
        return std::nullopt;
    }
    // Shrinks the buffer to the bytes actually produced.
    packed.resize(stream.total_out);
    return packed;
}

} // namespace publisher
