#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace publisher {

// What a seeding session speaks to its peers.
enum class PeerTransport {
    Tcp,       // TCP alone: on loopback uTP's congestion control holds a transfer
               // to a fraction of what TCP moves
    TcpAndUtp, // both, as BitTorrent clients do by default
    Utp,       // uTP alone; it dials the downloaders it hears of itself
};

// A libtorrent session that seeds archives on 127.0.0.1 (a port of its own
// choice), with DHT, local peer discovery, UPnP and NAT-PMP off, so that it
// finds its peers through the tracker alone and nothing leaves this host.
class SeedSession {
public:
    // Throws std::runtime_error when it cannot listen.
    explicit SeedSession(PeerTransport transport = PeerTransport::Tcp);
    ~SeedSession();
    SeedSession(const SeedSession&) = delete;
    SeedSession& operator=(const SeedSession&) = delete;

    std::uint16_t Port() const;

    // Seeds the torrent of a file that lies complete in `folder`. Throws
    // std::runtime_error when the torrent cannot be read or added.
    void Seed(const std::filesystem::path& torrentFile, const std::filesystem::path& folder);

    // Waits until every torrent has checked its file and seeds. False, with
    // the reason in `problem`, when one fails or time runs out.
    bool WaitUntilSeeding(std::chrono::milliseconds limit, std::string& problem);

    // A uTP-only seed asks the tracker for peers again and dials those it
    // did not know, since they cannot reach it over TCP. Others do nothing.
    void DialNewPeers();

    // Error events since the last call (a peer or a file gone wrong), one
    // line each.
    std::vector<std::string> TakeErrors();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    PeerTransport transport_;
};

} // namespace publisher
