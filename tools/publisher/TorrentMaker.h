#pragma once

#include <filesystem>
#include <string>

namespace publisher {

// Writes the torrent file of one archive: a plain (v1) single-file torrent
// whose tracker is `announceUrl` and whose web seed is `webSeedUrl` (a URL
// ending in "/" stands for the folder that holds the archive). Answers the
// torrent's info-hash as 40 hex digits. Throws std::runtime_error.
std::string MakeTorrent(const std::filesystem::path& archive, const std::string& announceUrl,
                        const std::string& webSeedUrl, const std::filesystem::path& torrentFile);

// "<archive name without its last extension>.ovt", the name the launcher
// fetches a torrent file by.
std::string TorrentFileName(const std::filesystem::path& archive);

} // namespace publisher
