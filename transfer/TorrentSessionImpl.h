#pragma once

#include "transfer/TorrentSession.h"

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

struct TorrentSession::Impl {
    explicit Impl(TorrentReach reach);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Where the session listens: ports 6881 to 6890, on every interface or on
    // 127.0.0.1 only.
    static lt::settings_pack ListenSettings(TorrentReach reach);

    const TorrentReach reach;
    lt::session session;
};
