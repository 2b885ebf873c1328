/*
 * Formats the peer view text: a rule line, then for each peer a line of kind, bracketed address,
 * parenthesized down and up speeds and source names, followed by a line with its piece count.
 */
#include "transfer/TorrentPeerLines.h"

#include <QLatin1String>

namespace {

QLatin1String KindName(TorrentPeerKind kind) {
    switch (kind) {
    case TorrentPeerKind::Standard:
        return QLatin1String("standard_bittorrent");
    case TorrentPeerKind::WebSeed:
        return QLatin1String("web_seed");
    case TorrentPeerKind::HttpSeed:
        return QLatin1String("http_seed");
    case TorrentPeerKind::Utp:
        return QLatin1String("bittorrent_utp");
    case TorrentPeerKind::Unknown:
        break;
    }
    // Unknown, and any value outside the enum, prints an empty name, so that peer's line starts
    // straight with the bracket.
    return QLatin1String("");
}

// Each name ends in a space and names follow the table's order, so sources 0x3 give "tracker dht
// "; PeerFromResumeData has no entry and prints nothing.
QString SourceNames(unsigned sources) {
    static constexpr struct {
        unsigned bit;
        const char* name;
    } kSources[] = {{PeerFromTracker, "tracker "},
                    {PeerFromDht, "dht "},
                    {PeerFromPex, "pex "},
                    {PeerFromLsd, "lsd "},
                    {PeerFromIncoming, "incoming "}};
    QString names;
    for (const auto& source : kSources) {
        if (sources & source.bit)
            names += QLatin1String(source.name);
    }
    return names;
}

} // namespace

QString TorrentPeerLines(const std::vector<TorrentPeerRow>& peers,
                         const std::function<QString(double)>& speedText) {
    QString lines = QStringLiteral("----------\n");
    for (const TorrentPeerRow& peer : peers) {
        lines += KindName(peer.kind) + QLatin1Char('[') + QString::fromStdString(peer.address) +
                 QLatin1String("](") + speedText(static_cast<double>(peer.downSpeed)) +
                 QLatin1Char(' ') + speedText(static_cast<double>(peer.upSpeed)) +
                 QLatin1String(") ") + SourceNames(peer.sources) + QLatin1Char('\n');
        lines += QLatin1String("pieces:") + QString::number(peer.numPieces) + QLatin1Char('\n');
    }
    return lines;
}
