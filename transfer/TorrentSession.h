#pragma once

#include "transfer/TorrentSettings.h"

#include <memory>

// How far the BitTorrent session reaches out.
enum class TorrentReach {
    // DHT, local peer discovery, UPnP and NAT-PMP on; listening on every
    // interface. The shipped programs.
    Everywhere,
    // All four off and listening on 127.0.0.1 only, so that nothing leaves
    // this host. The test build.
    LoopbackOnly,
};

// The process-wide BitTorrent session: built by the first torrent batch, kept
// with every torrent any batch added until it is released.
class TorrentSession {
public:
    ~TorrentSession();
    TorrentSession(const TorrentSession&) = delete;
    TorrentSession& operator=(const TorrentSession&) = delete;

    TorrentReach Reach() const;
    bool IsPaused() const;
    // The settings the session runs with now, every one of them set.
    TorrentSettings CurrentSettings() const;
    // The port it listens on; 0 when it listens on none.
    int ListenPort() const;
    int TorrentCount() const;

    // The libtorrent session, for the transfer code's own use.
    struct Impl;
    Impl& Internals() { return *m_impl; }

private:
    explicit TorrentSession(TorrentReach reach);
    friend std::shared_ptr<TorrentSession> GetTorrentSession(TorrentReach reach);

    std::unique_ptr<Impl> m_impl;
};

// The process-wide session; the first call, and the first after a release,
// builds it with `reach` (later calls get the existing one whatever they ask).
// A holder of the pointer keeps the session alive.
std::shared_ptr<TorrentSession> GetTorrentSession(TorrentReach reach);

// Lets go of the process-wide session. It shuts down at once, or when a batch
// still running on it lets go at its end, so a release never pulls a session
// from under a batch. Without a session it does nothing.
void ReleaseTorrentSession();

// Whether a process-wide session exists.
bool HasTorrentSession();
