#include "SeedSession.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <stdexcept>
#include <thread>

namespace publisher {

namespace {

lt::session_params SeedParams(PeerTransport transport) {
    lt::settings_pack pack = lt::high_performance_seed();
    // Port 0 lets the system choose a free port, which Port reports once the session listens.
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, "");
    // Every downloader of a test comes from 127.0.0.1.
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    const bool tcp = transport != PeerTransport::Utp;
    const bool utp = transport != PeerTransport::Tcp;
    pack.set_bool(lt::settings_pack::enable_incoming_tcp, tcp);
    pack.set_bool(lt::settings_pack::enable_outgoing_tcp, tcp);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, utp);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, utp);
    // Only error alerts are queued, so the queue holds just what TakeErrors reports and does not
    // fill with routine events.
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(lt::alert_category::error)));
    return lt::session_params(std::move(pack));
}

} // namespace

struct SeedSession::Impl {
    explicit Impl(PeerTransport transport) : session(SeedParams(transport)) {}
    lt::session session;
    std::vector<lt::torrent_handle> torrents;
};

// The session opens its listen socket asynchronously. Polling is_listening every 10 ms for up to
// 10 s makes Port answer a real port before anyone announces it.
SeedSession::SeedSession(PeerTransport transport)
    : impl_(std::make_unique<Impl>(transport)), transport_(transport) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl_->session.is_listening()) {
        if (std::chrono::steady_clock::now() >= end) {
            throw std::runtime_error("the seeding session cannot listen on 127.0.0.1");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SeedSession::~SeedSession() = default;

std::uint16_t SeedSession::Port() const {
    return impl_->session.listen_port();
}

void SeedSession::Seed(const std::filesystem::path& torrentFile,
                       const std::filesystem::path& folder) {
    lt::error_code error;
    auto info = std::make_shared<lt::torrent_info>(torrentFile.string(), error);
    if (error) {
        throw std::runtime_error("reading " + torrentFile.string() + ": " + error.message());
    }
    lt::add_torrent_params params;
    params.ti = std::move(info);
    params.save_path = std::filesystem::absolute(folder).string();
    // Without auto-management the session's queueing cannot pause the torrent, and clearing paused
    // starts its file check at once.
    params.flags &= ~lt::torrent_flags::auto_managed;
    params.flags &= ~lt::torrent_flags::paused;
    lt::torrent_handle handle = impl_->session.add_torrent(std::move(params), error);
    if (error) {
        throw std::runtime_error("seeding " + torrentFile.string() + ": " + error.message());
    }
    impl_->torrents.push_back(handle);
}

// Polls every 20 ms. The first torrent with an error ends the wait with that torrent's name and
// message. With no torrents added, all stays true and the wait succeeds at once.
bool SeedSession::WaitUntilSeeding(std::chrono::milliseconds limit, std::string& problem) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool all = true;
        for (const lt::torrent_handle& handle : impl_->torrents) {
            const lt::torrent_status status = handle.status();
            if (status.errc) {
                problem = status.name + ": " + status.errc.message();
                return false;
            }
            if (!status.is_seeding) {
                all = false;
            }
        }
        if (all) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            problem = "the archives were not checked in time";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A re-announce that ignores the tracker's minimum interval fetches a fresh peer list at once, and
// the session connects out to the peers in the reply. With TCP on, downloaders can connect in
// themselves, so nothing is done.
void SeedSession::DialNewPeers() {
    if (transport_ != PeerTransport::Utp) {
        return;
    }
    for (const lt::torrent_handle& handle : impl_->torrents) {
        handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
    }
}

// Alert pointers stay valid only until the next pop_alerts, so each message is copied into a
// string here. The category test filters again on top of the alert mask.
std::vector<std::string> SeedSession::TakeErrors() {
    std::vector<lt::alert*> alerts;
    impl_->session.pop_alerts(&alerts);
    std::vector<std::string> lines;
    for (const lt::alert* alert : alerts) {
        if (alert->category() & lt::alert_category::error) {
            lines.push_back(alert->message());
        }
    }
    return lines;
}

} // namespace publisher
