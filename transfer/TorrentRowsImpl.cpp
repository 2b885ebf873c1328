/*
 * Copies libtorrent's torrent_status and peer_info fields into the program's plain row structs for
 * the operator views, turning flag bits into bools and choosing a peer kind from the connection
 * type bits.
 */
#include "transfer/TorrentRowsImpl.h"

#include <libtorrent/torrent_flags.hpp>

namespace {

// Web seed is checked before HTTP seed, and both before standard; a standard connection on a uTP
// socket is reported as Utp, and a type with none of the three bits as Unknown.
TorrentPeerKind PeerKind(const lt::peer_info& peer) {
    if (peer.connection_type & lt::peer_info::web_seed)
        return TorrentPeerKind::WebSeed;
    if (peer.connection_type & lt::peer_info::http_seed)
        return TorrentPeerKind::HttpSeed;
    if (peer.connection_type & lt::peer_info::standard_bittorrent)
        return (peer.flags & lt::peer_info::utp_socket) ? TorrentPeerKind::Utp
                                                        : TorrentPeerKind::Standard;
    return TorrentPeerKind::Unknown;
}

} // namespace

TorrentStatusRow ToStatusRow(const lt::torrent_status& status) {
    TorrentStatusRow row;
    row.paused = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    row.autoManaged = static_cast<bool>(status.flags & lt::torrent_flags::auto_managed);
    // The state keeps libtorrent's numeric state value as an int.
    row.state = static_cast<int>(status.state);
    row.downloadRate = status.download_rate;
    row.totalDownload = status.total_download;
    row.uploadRate = status.upload_rate;
    row.totalUpload = status.total_upload;
    row.numIncomplete = status.num_incomplete;
    row.numComplete = status.num_complete;
    row.listPeers = status.list_peers;
    row.listSeeds = status.list_seeds;
    row.upBandwidthQueue = status.up_bandwidth_queue;
    row.downBandwidthQueue = status.down_bandwidth_queue;
    row.allTimeDownload = status.all_time_download;
    row.allTimeUpload = status.all_time_upload;
    row.seedRank = status.seed_rank;
    row.needSaveResume = status.need_save_resume;
    return row;
}

TorrentPeerRow ToPeerRow(const lt::peer_info& peer) {
    TorrentPeerRow row;
    row.kind = PeerKind(peer);
    // The port is dropped; only the IP address is kept, as text.
    row.address = peer.ip.address().to_string();
    row.downSpeed = peer.down_speed;
    row.upSpeed = peer.up_speed;
    // TorrentPeerSource uses the same bit values as libtorrent's peer source flags, so the raw
    // byte carries over unchanged.
    row.sources = static_cast<std::uint8_t>(peer.source);
    row.numPieces = peer.num_pieces;
    return row;
}
