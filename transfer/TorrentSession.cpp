#include "transfer/TorrentSession.h"

#include "transfer/TorrentDiskIo.h"
#include "transfer/TorrentPeerConnectImpl.h"
#include "transfer/TorrentSessionImpl.h"
#include "transfer/TorrentSettingsImpl.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/mmap_disk_io.hpp>
#include <libtorrent/session_params.hpp>

#include <QtGlobal>

#include <mutex>
#include <utility>

namespace {

// Every kind of event a batch may want to log, but for the performance, DHT,
// statistics and trace chatter.
constexpr lt::alert_category_t kAlertMask =
    lt::alert_category::error | lt::alert_category::peer | lt::alert_category::port_mapping |
    lt::alert_category::storage | lt::alert_category::tracker | lt::alert_category::connect |
    lt::alert_category::status | lt::alert_category::ip_block | lt::alert_category::file_progress |
    lt::alert_category::piece_progress;

// The archives are read and written with plain file calls on a disk thread
// of our own. libtorrent's default maps them into memory instead: every page
// of an archive it touched then counts as the program's own, so the launcher
// would grow with the game, and the system would write back whole archives at
// once. libtorrent's own plain-file back end opens the file for every block
// and works in the network thread.
lt::disk_io_constructor_type DiskBackEnd() {
#ifdef TAVRO_TEST_BUILD
    // Test and demo builds can still run the mapped one, for the benches.
    if (qEnvironmentVariable("TAVRO_TORRENT_DISK_IO") == QLatin1String("mmap"))
        return lt::mmap_disk_io_constructor;
#endif
    return MakeTorrentDiskIo;
}

lt::session_params CreationParams(TorrentReach reach) {
    lt::settings_pack pack = TorrentSession::Impl::ListenSettings(reach);
    pack.set_str(lt::settings_pack::peer_fingerprint, lt::generate_fingerprint("LT", 0, 16, 0, 0));
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(kAlertMask)));
    const bool everywhere = reach == TorrentReach::Everywhere;
    pack.set_bool(lt::settings_pack::enable_dht, everywhere);
    pack.set_bool(lt::settings_pack::enable_lsd, everywhere);
    pack.set_bool(lt::settings_pack::enable_upnp, everywhere);
    pack.set_bool(lt::settings_pack::enable_natpmp, everywhere);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, "");
    AddPeerConnectSettings(pack);
    // session_params brings libtorrent's default extensions (metadata and
    // peer exchange, smart ban).
    lt::session_params params(std::move(pack));
    params.disk_io_constructor = DiskBackEnd();
    return params;
}

std::mutex g_sessionMutex;
std::shared_ptr<TorrentSession> g_session;

} // namespace

TorrentSession::Impl::Impl(TorrentReach reach) : reach(reach), session(CreationParams(reach)) {}

TorrentSession::Impl::~Impl() {
    // Closes connections and files; the proxy's end waits for that.
    lt::session_proxy proxy = session.abort();
}

lt::settings_pack TorrentSession::Impl::ListenSettings(TorrentReach reach) {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces,
                 reach == TorrentReach::Everywhere ? "0.0.0.0:6881,[::]:6881" : "127.0.0.1:6881");
    pack.set_int(lt::settings_pack::max_retry_port_bind, 9);
    return pack;
}

TorrentSession::TorrentSession(TorrentReach reach) : m_impl(std::make_unique<Impl>(reach)) {}
TorrentSession::~TorrentSession() = default;

TorrentReach TorrentSession::Reach() const {
    return m_impl->reach;
}

bool TorrentSession::IsPaused() const {
    return m_impl->session.is_paused();
}

TorrentSettings TorrentSession::CurrentSettings() const {
    TorrentSettings settings;
    settings.Internals().pack = m_impl->session.get_settings();
    return settings;
}

int TorrentSession::ListenPort() const {
    return m_impl->session.is_listening() ? m_impl->session.listen_port() : 0;
}

int TorrentSession::TorrentCount() const {
    return static_cast<int>(m_impl->session.get_torrents().size());
}

std::shared_ptr<TorrentSession> GetTorrentSession(TorrentReach reach) {
    const std::lock_guard<std::mutex> lock(g_sessionMutex);
    if (!g_session)
        g_session = std::shared_ptr<TorrentSession>(new TorrentSession(reach));
    return g_session;
}

void ReleaseTorrentSession() {
    std::shared_ptr<TorrentSession> released;
    {
        const std::lock_guard<std::mutex> lock(g_sessionMutex);
        released = std::move(g_session);
    }
    // The shutdown, when this was the last holder, happens here, outside the lock.
}

bool HasTorrentSession() {
    const std::lock_guard<std::mutex> lock(g_sessionMutex);
    return g_session != nullptr;
}
