#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

// How the session talks to a peer.
enum class TorrentPeerKind { Standard, WebSeed, HttpSeed, Utp, Unknown };

// Where a peer came from: bits of TorrentPeerRow::sources.
enum TorrentPeerSource : unsigned {
    PeerFromTracker = 0x1,
    PeerFromDht = 0x2,
    PeerFromPex = 0x4,
    PeerFromLsd = 0x8,
    PeerFromResumeData = 0x10,
    PeerFromIncoming = 0x20,
};

// What the operator's peer view shows of one peer.
struct TorrentPeerRow {
    TorrentPeerKind kind = TorrentPeerKind::Standard;
    std::string address; // the peer's IP address as text
    qint64 downSpeed = 0;
    qint64 upSpeed = 0;
    unsigned sources = 0;
    int numPieces = 0;
};

// The peer view's lines for one torrent: a rule, then two lines per peer,
// "standard_bittorrent[127.0.0.1](2.0 kB/s   0.0 bytes/sec) tracker " and
// "pieces:12". Speeds are written by `speedText`.
QString TorrentPeerLines(const std::vector<TorrentPeerRow>& peers,
                         const std::function<QString(double)>& speedText);
