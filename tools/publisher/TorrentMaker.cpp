/*
 * Builds single-file v1 torrents with libtorrent and derives a torrent's file name from its
 * archive. MakeTorrent hashes the archive, writes the bencoded torrent, then parses those same
 * bytes to answer the info-hash.
 */
#include "TorrentMaker.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/torrent_info.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace publisher {

std::string MakeTorrent(const std::filesystem::path& archive, const std::string& announceUrl,
                        const std::string& webSeedUrl, const std::filesystem::path& torrentFile) {
    const std::filesystem::path source = std::filesystem::absolute(archive);
    lt::file_storage files;
    lt::add_files(files, source.string());
    // Any path that does not yield exactly one file, such as a folder of several, is refused.
    if (files.num_files() != 1) {
        throw std::runtime_error("not an archive file: " + source.string());
    }
    // A piece size of 0 leaves the choice of piece size to libtorrent.
    lt::create_torrent torrent(files, 0, lt::create_torrent::v1_only);
    torrent.add_tracker(announceUrl);
    if (!webSeedUrl.empty()) {
        torrent.add_url_seed(webSeedUrl);
    }
    lt::error_code error;
    // The storage names the file relative to its folder, so hashing reads from the archive's
    // parent folder.
    lt::set_piece_hashes(torrent, source.parent_path().string(), error);
    if (error) {
        throw std::runtime_error("hashing " + source.string() + ": " + error.message());
    }
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());

    std::ofstream out(torrentFile, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + torrentFile.string());
    }

    // Parsing the written bytes back yields the same info-hash a downloader computes from them.
    const lt::torrent_info info(bytes.data(), static_cast<int>(bytes.size()));
    std::ostringstream hash;
    hash << info.info_hashes().v1;
    return hash.str();
}

std::string TorrentFileName(const std::filesystem::path& archive) {
    return archive.stem().string() + ".ovt";
}

} // namespace publisher
