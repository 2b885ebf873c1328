/*
 * Writes a v1 torrent for one file that no peer or seed can ever supply, giving tests a download
 * that never completes.
 */
#include "tests/torrent/FakeTorrent.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace testing_support {

void WriteFakeTorrent(const std::string& torrentFile, const std::string& fileName,
                      std::int64_t size) {
    // Large enough pieces to keep the piece list short even for terabytes.
    int pieceSize = 16 * 1024;
    // Doubles the piece size until there are at most 65536 pieces or it reaches 256 MiB; for 1 TiB
    // (2^40 bytes), 16 KiB pieces would give 2^26 of them, and the loop stops at 16 MiB pieces,
    // exactly 65536.
    while (size / pieceSize > 65536 && pieceSize < (1 << 28)) {
        pieceSize *= 2;
    }
    lt::file_storage files;
    files.add_file(fileName, size);
    lt::create_torrent torrent(files, pieceSize, lt::create_torrent::v1_only);
    // Every piece gets the same text as its hash; its 20 characters match the length of a SHA-1
    // hash.
    for (lt::piece_index_t piece(0); piece < torrent.end_piece(); ++piece) {
        torrent.set_hash(piece, lt::sha1_hash("made-up piece hash.."));
    }
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    std::ofstream out(torrentFile, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a file that could not be opened and a write that failed both
    // throw.
    if (!out) {
        throw std::runtime_error("cannot write " + torrentFile);
    }
}

} // namespace testing_support
