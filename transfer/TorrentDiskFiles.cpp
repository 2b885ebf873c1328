#include "transfer/TorrentDiskFiles.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

void SetError(lt::storage_error& error, lt::error_code code, lt::file_index_t index,
              lt::operation_t operation) {
    error.ec = code;
    error.file(index);
    error.operation = operation;
}

void SetSystemError(lt::storage_error& error, int number, lt::file_index_t index,
                    lt::operation_t operation) {
    SetError(error, lt::error_code(number, lt::system_category()), index, operation);
}

} // namespace

TorrentDiskFiles::TorrentDiskFiles(const lt::file_storage& files, std::string savePath,
                                   int maxOpenFiles)
    : m_files(files), m_savePath(std::move(savePath)), m_maxOpenFiles(std::max(1, maxOpenFiles)),
      m_open(static_cast<std::size_t>(files.num_files())) {}

void TorrentDiskFiles::Write(lt::piece_index_t piece, int offset, lt::span<const char> data,
                             lt::storage_error& error) {
    std::size_t done = 0;
    for (const lt::file_slice& slice : m_files.map_block(piece, offset, data.size())) {
        const auto length = static_cast<std::size_t>(slice.size);
        if (!m_files.pad_file_at(slice.file_index)) {
            const int fd = Descriptor(slice.file_index, true, error);
            if (fd < 0)
                return;
            std::size_t written = 0;
            while (written < length) {
                const ssize_t n = ::pwrite(fd, data.data() + done + written, length - written,
                                           static_cast<off_t>(slice.offset) + written);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    SetSystemError(error, n < 0 ? errno : EIO, slice.file_index,
                                   lt::operation_t::file_write);
                    return;
                }
                written += static_cast<std::size_t>(n);
            }
        }
        done += length;
    }
}

void TorrentDiskFiles::Read(lt::piece_index_t piece, int offset, lt::span<char> data,
                            lt::storage_error& error) {
    std::size_t done = 0;
    for (const lt::file_slice& slice : m_files.map_block(piece, offset, data.size())) {
        const auto length = static_cast<std::size_t>(slice.size);
        char* const target = data.data() + done;
        if (m_files.pad_file_at(slice.file_index)) {
            std::memset(target, 0, length);
        } else {
            const int fd = Descriptor(slice.file_index, false, error);
            if (fd < 0)
                return;
            std::size_t read = 0;
            while (read < length) {
                const ssize_t n = ::pread(fd, target + read, length - read,
                                          static_cast<off_t>(slice.offset) + read);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    SetSystemError(error, errno, slice.file_index, lt::operation_t::file_read);
                    return;
                }
                if (n == 0) {
                    SetError(error, lt::errors::file_too_short, slice.file_index,
                             lt::operation_t::file_read);
                    return;
                }
                read += static_cast<std::size_t>(n);
            }
        }
        done += length;
    }
}

lt::sha1_hash TorrentDiskFiles::HashPiece(lt::piece_index_t piece, lt::span<char> scratch,
                                          lt::storage_error& error) {
    lt::hasher hash;
    const int size = m_files.piece_size(piece);
    for (int offset = 0; offset < size;) {
        const lt::span<char> part =
            scratch.first(std::min<std::ptrdiff_t>(scratch.size(), size - offset));
        Read(piece, offset, part, error);
        if (error)
            return {};
        hash.update(part);
        offset += static_cast<int>(part.size());
    }
    return hash.final();
}

void TorrentDiskFiles::CloseAll() {
    for (OpenFile& file : m_open)
        file.fd.reset();
    m_openCount = 0;
}

int TorrentDiskFiles::Descriptor(lt::file_index_t index, bool forWriting,
                                 lt::storage_error& error) {
    OpenFile& file = m_open[static_cast<std::size_t>(static_cast<int>(index))];
    file.lastUse = ++m_useClock;
    if (file.fd && (file.writable || !forWriting))
        return file.fd.get();
    if (file.fd) {
        file.fd.reset();
        --m_openCount;
    }
    MakeRoom();

    const std::string path = m_files.file_path(index, m_savePath);
    int fd = -1;
    bool writable = true;
    if (forWriting) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENOENT) {
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        }
    } else {
        // Kept writable where it may be, so a write after a read needs no new
        // descriptor; a file that may only be read is still served.
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            writable = false;
        }
    }
    if (fd < 0) {
        SetSystemError(error, errno, index, lt::operation_t::file_open);
        return -1;
    }
    file.fd.reset(fd);
    file.writable = writable;
    ++m_openCount;
    return fd;
}

void TorrentDiskFiles::MakeRoom() {
    if (m_openCount < m_maxOpenFiles)
        return;
    auto oldest = m_open.end();
    for (auto it = m_open.begin(); it != m_open.end(); ++it)
        if (it->fd && (oldest == m_open.end() || it->lastUse < oldest->lastUse))
            oldest = it;
    if (oldest != m_open.end()) {
        oldest->fd.reset();
        --m_openCount;
    }
}
