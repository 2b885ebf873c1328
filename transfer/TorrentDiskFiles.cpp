/*
 * Maps each block of a piece onto file slices through the torrent's file_storage and reads or
 * writes them with positional calls on descriptors cached per file index, so no file offset is
 * shared between calls. Descriptor is the one way to a file: it records device and inode on first
 * open, refuses the file with ESTALE once the path no longer leads there, reopens a read-only
 * descriptor when a write comes, and closes the least recently used descriptor when the open count
 * reaches the limit. Write records failed blocks in m_failedWrites, which HashPiece consults
 * before reading; ClearPiece and ForgetAll empty it again.
 */
#include "transfer/TorrentDiskFiles.h"

#include "platform/LinkSafeOpen.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

void SetError(lt::storage_error& error, lt::error_code code, lt::file_index_t index,
              lt::operation_t operation) {
    error.ec = code;
    error.file(index);
    error.operation = operation;
}

// Wraps an errno value in the system category, so the error's message is the system's text for
// that number.
void SetSystemError(lt::storage_error& error, int number, lt::file_index_t index,
                    lt::operation_t operation) {
    SetError(error, lt::error_code(number, lt::system_category()), index, operation);
}

int OpenFlags(bool forWriting) {
    // As root, a file to write is never reached through a link in its place.
    return forWriting ? O_RDWR | O_CREAT | platform::NoFollowForRoot() | O_CLOEXEC
                      : O_RDONLY | O_CLOEXEC;
}

// Leaves the access time alone where we may; only the file's owner may ask.
int OpenPath(const std::string& path, int flags, bool noAtime) {
    // Only EPERM, which open gives for O_NOATIME when the caller does not own the file, leads to a
    // second try without the flag; a success or any other failure is returned at once, with errno
    // as the first open left it.
    if (noAtime) {
        const int fd = ::open(path.c_str(), flags | O_NOATIME, 0666);
        if (fd >= 0 || errno != EPERM)
            return fd;
    }
    return ::open(path.c_str(), flags, 0666);
}

} // namespace

// maxOpenFiles is raised to at least 1, so MakeRoom can always close one descriptor and still let
// the next file open; there is one OpenFile slot per file index, none of them known yet.
TorrentDiskFiles::TorrentDiskFiles(const lt::file_storage& files, std::string savePath,
                                   Options options)
    : m_files(files), m_savePath(std::move(savePath)), m_options{std::max(1, options.maxOpenFiles),
                                                                 options.noAtime},
      m_open(static_cast<std::size_t>(files.num_files())) {}

void TorrentDiskFiles::Write(lt::piece_index_t piece, int offset, lt::span<const char> data,
                             lt::storage_error& error) {
    // The block's key in m_failedWrites, so a later successful write of the same piece and offset
    // erases its record.
    const std::pair<int, int> block(static_cast<int>(piece), offset);
    // Counts the bytes of data already matched to slices, pad-file bytes included, since those
    // still take up room in data even though they are never written.
    std::size_t done = 0;
    for (const lt::file_slice& slice : m_files.map_block(piece, offset, data.size())) {
        const auto length = static_cast<std::size_t>(slice.size);
        // Pad files are never created on disk; their share of the block is passed over.
        if (!m_files.pad_file_at(slice.file_index)) {
            const int fd = Descriptor(slice.file_index, true, error);
            if (fd < 0) {
                // The error Descriptor filled in is kept for the block, so a hash of the piece
                // reports it instead of reading what lies on disk.
                m_failedWrites[block] = error;
                return;
            }
            std::size_t written = 0;
            // pwrite may write less than asked; the loop goes on from where it stopped, e.g. a
            // 16384-byte slice with 10000 written continues at slice.offset + 10000 for the other
            // 6384.
            while (written < length) {
                const ssize_t n = ::pwrite(fd, data.data() + done + written, length - written,
                                           static_cast<off_t>(slice.offset) + written);
                if (n < 0 && errno == EINTR)
                    continue;
                // A write of zero bytes makes no progress; it is reported as EIO rather than tried
                // again forever.
                if (n <= 0) {
                    SetSystemError(error, n < 0 ? errno : EIO, slice.file_index,
                                   lt::operation_t::file_write);
                    m_failedWrites[block] = error;
                    return;
                }
                written += static_cast<std::size_t>(n);
            }
        }
        done += length;
    }
    // The whole block landed, so an earlier failure of the same block no longer holds.
    m_failedWrites.erase(block);
}

void TorrentDiskFiles::Read(lt::piece_index_t piece, int offset, lt::span<char> data,
                            lt::storage_error& error) {
    std::size_t done = 0;
    for (const lt::file_slice& slice : m_files.map_block(piece, offset, data.size())) {
        const auto length = static_cast<std::size_t>(slice.size);
        char* const target = data.data() + done;
        // Pad files read as zeros without touching the disk.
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
                // End of file before length bytes were read: that part of the piece was never
                // written, which a hash check must see as an error, not as data.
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
    // What a failed write left is not worth reading: its error says why the
    // piece is not there.
    const auto failed = m_failedWrites.lower_bound({static_cast<int>(piece), INT_MIN});
    // Keys sort by piece, then offset, so lower_bound with INT_MIN finds this piece's first failed
    // block, if any; a match on the piece alone is enough, whatever the offset.
    if (failed != m_failedWrites.end() && failed->first.first == static_cast<int>(piece)) {
        error = failed->second;
        return {};
    }
    lt::hasher hash;
    // The last piece may be shorter, so piece_size gives its true length; a 4 MiB piece read
    // through a 1 MiB scratch takes four Read calls, and the last part is trimmed to what remains.
    const int size = m_files.piece_size(piece);
    for (int offset = 0; offset < size;) {
        const lt::span<char> part =
            scratch.first(std::min<std::ptrdiff_t>(scratch.size(), size - offset));
        Read(piece, offset, part, error);
        // Any read error ends the hash with an empty digest, leaving the error for the caller.
        if (error)
            return {};
        hash.update(part);
        offset += static_cast<int>(part.size());
    }
    return hash.final();
}

void TorrentDiskFiles::ClearPiece(lt::piece_index_t piece) {
    // Erases the half-open key range from (piece, INT_MIN) to (piece + 1, INT_MIN): every offset
    // of this piece and none of its neighbours.
    const int index = static_cast<int>(piece);
    m_failedWrites.erase(m_failedWrites.lower_bound({index, INT_MIN}),
                         m_failedWrites.lower_bound({index + 1, INT_MIN}));
}

// Only the descriptors go; known, device and inode stay, so a file swapped while closed is still
// caught on the next open.
void TorrentDiskFiles::CloseAll() {
    for (OpenFile& file : m_open)
        Close(file);
}

void TorrentDiskFiles::ForgetAll() {
    for (OpenFile& file : m_open) {
        Close(file);
        // Resetting the slot also drops known and lostErrno, so a file that had gone stale can be
        // opened as a new one after a check or delete.
        file = OpenFile{};
    }
    m_failedWrites.clear();
}

void TorrentDiskFiles::Close(OpenFile& file) {
    // Unopened slots are skipped so m_openCount counts real descriptors only.
    if (!file.fd)
        return;
    file.fd.reset();
    --m_openCount;
}

int TorrentDiskFiles::Descriptor(lt::file_index_t index, bool forWriting,
                                 lt::storage_error& error) {
    OpenFile& file = m_open[static_cast<std::size_t>(static_cast<int>(index))];
    // Stamped before any failure, so MakeRoom ranks files by their latest request.
    file.lastUse = ++m_useClock;
    const std::string path = m_files.file_path(index, m_savePath);

    // A file opened before and not yet lost is compared with what the path holds now, on every
    // call, even while its descriptor is still open.
    if (file.known && file.lostErrno == 0) {
        struct stat now {};
        const bool there = ::stat(path.c_str(), &now) == 0;
        if (!there || now.st_dev != file.device || now.st_ino != file.inode) {
            // Removed or replaced since it was opened: the pieces the torrent
            // has of it are gone. Neither a new file nor what the path holds
            // now may pass for them; a new file check starts afresh.
            Close(file);
            file.lostErrno = ESTALE;
        }
    }
    // A lost file stays lost until ForgetAll, giving ESTALE for every read, write and hash.
    if (file.lostErrno != 0) {
        SetSystemError(error, file.lostErrno, index, lt::operation_t::file_open);
        return -1;
    }
    // A writable descriptor serves reads too; a read-only one is closed and reopened when a write
    // comes.
    if (file.fd && (file.writable || !forWriting))
        return file.fd.get();
    // Closed before MakeRoom so this slot's own descriptor does not count against the limit.
    Close(file);
    MakeRoom();

    const int fd = Open(path, forWriting, index, error);
    if (fd < 0)
        return -1;
    file.fd.reset(fd);
    ++m_openCount;
    struct stat opened {};
    // Device and inode come from the open descriptor, not the path, so they name exactly the file
    // used; if fstat fails the descriptor is closed and the error returned.
    if (::fstat(fd, &opened) != 0) {
        SetSystemError(error, errno, index, lt::operation_t::file_stat);
        Close(file);
        return -1;
    }
    file.writable = forWriting;
    file.known = true;
    file.device = opened.st_dev;
    file.inode = opened.st_ino;
    return fd;
}

int TorrentDiskFiles::Open(const std::string& path, bool forWriting, lt::file_index_t index,
                           lt::storage_error& error) {
    const int flags = OpenFlags(forWriting);
    int fd = OpenPath(path, flags, m_options.noAtime);
    // Only a write to a missing file makes its parent folders; reading a missing file stays an
    // error.
    if (fd < 0 && errno == ENOENT && forWriting) {
        std::error_code made;
        // create_directories reports no error when the folders already exist.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
        if (made) {
            SetSystemError(error, made.value(), index, lt::operation_t::mkdir);
            return -1;
        }
        fd = OpenPath(path, flags, m_options.noAtime);
    }
    if (fd < 0)
        SetSystemError(error, errno, index, lt::operation_t::file_open);
    return fd;
}

void TorrentDiskFiles::MakeRoom() {
    // At the limit the open descriptor with the smallest lastUse is closed; with maxOpenFiles 1,
    // each switch to another file closes the previous one.
    if (m_openCount < m_options.maxOpenFiles)
        return;
    auto oldest = m_open.end();
    for (auto it = m_open.begin(); it != m_open.end(); ++it)
        if (it->fd && (oldest == m_open.end() || it->lastUse < oldest->lastUse))
            oldest = it;
    if (oldest != m_open.end())
        Close(*oldest);
}
