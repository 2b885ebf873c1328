#pragma once

#include "platform/UniqueFd.h"

#include <libtorrent/file_storage.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/span.hpp>
#include <libtorrent/storage_defs.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The files of one torrent, read and written at their offsets through
// descriptors kept open between calls. Used from the disk thread only.
class TorrentDiskFiles {
public:
    TorrentDiskFiles(const lt::file_storage& files, std::string savePath, int maxOpenFiles);

    // Writes `data` at `offset` in `piece`; folders and files are made as
    // needed.
    void Write(lt::piece_index_t piece, int offset, lt::span<const char> data,
               lt::storage_error& error);

    // Fills `data` from `offset` in `piece`; pad files read as zeros. Bytes
    // the files do not hold yet are an error (file_too_short).
    void Read(lt::piece_index_t piece, int offset, lt::span<char> data, lt::storage_error& error);

    // The SHA-1 of the whole piece as it is on disk, read through `scratch`
    // a part at a time.
    lt::sha1_hash HashPiece(lt::piece_index_t piece, lt::span<char> scratch,
                            lt::storage_error& error);

    // Closes every descriptor; the next call opens again.
    void CloseAll();

private:
    struct OpenFile {
        platform::UniqueFd fd;
        bool writable = false;
        std::uint64_t lastUse = 0;
    };

    int Descriptor(lt::file_index_t index, bool forWriting, lt::storage_error& error);
    void MakeRoom();

    const lt::file_storage& m_files;
    const std::string m_savePath;
    const int m_maxOpenFiles;
    std::vector<OpenFile> m_open;
    int m_openCount = 0;
    std::uint64_t m_useClock = 0;
};
