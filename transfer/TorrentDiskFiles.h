#pragma once

#include "platform/UniqueFd.h"

#include <libtorrent/file_storage.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/span.hpp>
#include <libtorrent/storage_defs.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The files of one torrent, read and written at their offsets through
// descriptors kept open between calls. Used from the disk thread only.
//
// A descriptor is used again only while the file at its path is still the
// one it was opened on. Once a file was opened, the torrent's pieces in it
// are taken to be there: when it is removed or replaced behind our back,
// every read, write and hash of it fails (ESTALE) until the torrent's files
// are checked again, rather than a new file or another file passing for it.
class TorrentDiskFiles {
public:
    struct Options {
        int maxOpenFiles = 1;
        // Reading a file leaves its access time as it was, where the file
        // system lets us.
        bool noAtime = false;
    };

    TorrentDiskFiles(const lt::file_storage& files, std::string savePath, Options options);

    // Writes `data` at `offset` in `piece`; folders and files are made as
    // needed. A failed write fails its piece's hash until the block is
    // written or the piece cleared.
    void Write(lt::piece_index_t piece, int offset, lt::span<const char> data,
               lt::storage_error& error);

    // Fills `data` from `offset` in `piece`; pad files read as zeros. Bytes
    // the files do not hold yet are an error (file_too_short).
    void Read(lt::piece_index_t piece, int offset, lt::span<char> data, lt::storage_error& error);

    // The SHA-1 of the whole piece as it is on disk, read through `scratch`
    // a part at a time. A piece with a failed write gives that write's error
    // and nothing is read.
    lt::sha1_hash HashPiece(lt::piece_index_t piece, lt::span<char> scratch,
                            lt::storage_error& error);

    // The piece is to be fetched again: its failed writes are forgotten.
    void ClearPiece(lt::piece_index_t piece);

    // Closes every descriptor; the next call opens again, and still knows
    // which files it had open.
    void CloseAll();

    // Closes every descriptor and forgets the files and failed writes: what
    // lies on disk is looked at anew (a file check) or removed.
    void ForgetAll();

private:
    struct OpenFile {
        platform::UniqueFd fd;
        bool writable = false;
        std::uint64_t lastUse = 0;
        // The file the torrent's pieces are in, once it was opened.
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        // Removed or replaced behind our back: its pieces are gone.
        int lostErrno = 0;
    };

    int Descriptor(lt::file_index_t index, bool forWriting, lt::storage_error& error);
    int Open(const std::string& path, bool forWriting, lt::file_index_t index,
             lt::storage_error& error);
    void Close(OpenFile& file);
    void MakeRoom();

    const lt::file_storage& m_files;
    const std::string m_savePath;
    const Options m_options;
    std::vector<OpenFile> m_open;
    int m_openCount = 0;
    std::uint64_t m_useClock = 0;
    // Blocks whose last write failed, by piece and offset.
    std::map<std::pair<int, int>, lt::storage_error> m_failedWrites;
};
