/*
 * Computes zlib's CRC-32 of a whole file by streaming it through one heap buffer, and gives open
 * and read failures back as text instead of a value.
 */
#include "fetchlet/FileCrc.h"

#include "platform/UniqueFd.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace fetchlet {

namespace {

constexpr std::size_t kBufferSize = 10485760;

} // namespace

std::optional<std::uint32_t> FileCrc32(const std::string& path, std::string& error) {
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        error = "wxFile::Open() \"" + path + "\" failed.";
        return std::nullopt;
    }
    // Left uninitialized, since each read overwrites the bytes it returns and only those are fed
    // to crc32.
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    // zlib's starting value; an empty file ends the loop at once and yields it.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.get(), kBufferSize);
        // A read interrupted by a signal is retried instead of failing the check.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "reading \"" + path + "\" failed: " + std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        crc = crc32(crc, buffer.get(), static_cast<uInt>(got));
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace fetchlet
