#pragma once

#include "transfer/TorrentPeerLines.h"
#include "transfer/TorrentStatusLine.h"

#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_status.hpp>

// The operator views' rows from libtorrent's status and peer records.
TorrentStatusRow ToStatusRow(const lt::torrent_status& status);
TorrentPeerRow ToPeerRow(const lt::peer_info& peer);
