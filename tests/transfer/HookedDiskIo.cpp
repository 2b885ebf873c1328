/*
 * Wraps a libtorrent disk back end so a test can act at two points in a session's disk jobs:
 * before each write is passed on, and after each piece-hash handler has run. HookedDiskIo returns
 * a constructor that first builds the inner back end with the same io_context, settings and
 * counters, then wraps it in Hooked. Hooked forwards every other disk_interface call unchanged.
 * The DiskHooks object is shared, so its counters count jobs across every torrent the wrapped back
 * end serves, and the test can read them after the session is gone.
 */
#include "tests/transfer/HookedDiskIo.h"

#include <libtorrent/disk_buffer_holder.hpp>
#include <libtorrent/disk_observer.hpp>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

// Hands every job to the inner back end; hashes and writes pass the hooks.
class Hooked final : public lt::disk_interface {
public:
    // Hooked owns the inner back end outright but shares the hooks with the test, which keeps its
    // own pointer to set callbacks and read the counters.
    Hooked(std::unique_ptr<lt::disk_interface> inner, std::shared_ptr<DiskHooks> hooks)
        : m_inner(std::move(inner)), m_hooks(std::move(hooks)) {}

    lt::storage_holder new_torrent(const lt::storage_params& params,
                                   const std::shared_ptr<void>& torrent) override {
        return m_inner->new_torrent(params, torrent);
    }
    void remove_torrent(lt::storage_index_t index) override { m_inner->remove_torrent(index); }

    void async_read(lt::storage_index_t storage, const lt::peer_request& request,
                    std::function<void(lt::disk_buffer_holder, const lt::storage_error&)> handler,
                    lt::disk_job_flags_t flags) override {
        m_inner->async_read(storage, request, std::move(handler), flags);
    }
    bool async_write(lt::storage_index_t storage, const lt::peer_request& request,
                     const char* buffer, std::shared_ptr<lt::disk_observer> observer,
                     std::function<void(const lt::storage_error&)> handler,
                     lt::disk_job_flags_t flags) override {
        // The counter is bumped before the hook runs and before the job is handed on. The first
        // write therefore calls beforeWrite(1), and anything the hook does happens before the
        // inner back end sees that write.
        const int n = ++m_hooks->writes;
        if (m_hooks->beforeWrite)
            m_hooks->beforeWrite(n);
        // The inner back end's return value is passed back unchanged, so wrapping does not alter
        // how the session treats the write.
        return m_inner->async_write(storage, request, buffer, std::move(observer),
                                    std::move(handler), flags);
    }
    void async_hash(
        lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
        lt::disk_job_flags_t flags,
        std::function<void(lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error&)>
            handler) override {
        // Only the completion handler is wrapped. The lambda holds its own shared_ptr to the
        // hooks, so DiskHooks stays alive until the job finishes even if Hooked has been
        // destroyed.
        m_inner->async_hash(
            storage, piece, v2, flags,
            [hooks = m_hooks, handler = std::move(handler)](
                lt::piece_index_t p, const lt::sha1_hash& hash, const lt::storage_error& error) {
                // The session's handler runs first and the counter is bumped afterwards. When
                // afterHash(n) runs, the n-th hash result has already been delivered.
                handler(p, hash, error);
                const int n = ++hooks->hashes;
                if (hooks->afterHash)
                    hooks->afterHash(n);
            });
    }
    void async_hash2(
        lt::storage_index_t storage, lt::piece_index_t piece, int offset,
        lt::disk_job_flags_t flags,
        std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)>
            handler) override {
        // Block hashes from async_hash2 go straight through: they neither bump the hash counter
        // nor call afterHash.
        m_inner->async_hash2(storage, piece, offset, flags, std::move(handler));
    }
    void async_move_storage(
        lt::storage_index_t storage, std::string path, lt::move_flags_t flags,
        std::function<void(lt::status_t, const std::string&, const lt::storage_error&)> handler)
        override {
        m_inner->async_move_storage(storage, std::move(path), flags, std::move(handler));
    }
    void async_release_files(lt::storage_index_t storage, std::function<void()> handler) override {
        m_inner->async_release_files(storage, std::move(handler));
    }
    void async_check_files(
        lt::storage_index_t storage, const lt::add_torrent_params* resume,
        lt::aux::vector<std::string, lt::file_index_t> links,
        std::function<void(lt::status_t, const lt::storage_error&)> handler) override {
        m_inner->async_check_files(storage, resume, std::move(links), std::move(handler));
    }
    void async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) override {
        m_inner->async_stop_torrent(storage, std::move(handler));
    }
    void async_rename_file(
        lt::storage_index_t storage, lt::file_index_t index, std::string name,
        std::function<void(const std::string&, lt::file_index_t, const lt::storage_error&)> handler)
        override {
        m_inner->async_rename_file(storage, index, std::move(name), std::move(handler));
    }
    void async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                            std::function<void(const lt::storage_error&)> handler) override {
        m_inner->async_delete_files(storage, options, std::move(handler));
    }
    void async_set_file_priority(
        lt::storage_index_t storage,
        lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
        std::function<void(const lt::storage_error&,
                           lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
            handler) override {
        m_inner->async_set_file_priority(storage, std::move(prio), std::move(handler));
    }
    void async_clear_piece(lt::storage_index_t storage, lt::piece_index_t piece,
                           std::function<void(lt::piece_index_t)> handler) override {
        m_inner->async_clear_piece(storage, piece, std::move(handler));
    }
    void update_stats_counters(lt::counters& counters) const override {
        m_inner->update_stats_counters(counters);
    }
    std::vector<lt::open_file_state> get_status(lt::storage_index_t storage) const override {
        return m_inner->get_status(storage);
    }
    void abort(bool wait) override { m_inner->abort(wait); }
    void submit_jobs() override { m_inner->submit_jobs(); }
    void settings_updated() override { m_inner->settings_updated(); }

private:
    // The back end built by the inner constructor; all real disk work happens here.
    std::unique_ptr<lt::disk_interface> m_inner;
    // The same DiskHooks the test passed to HookedDiskIo; its atomics are the only state the
    // wrapper changes.
    std::shared_ptr<DiskHooks> m_hooks;
};

} // namespace

// The inner constructor and the hooks are moved into the returned lambda. Each call of that lambda
// builds a fresh inner back end, and every back end it builds shares one DiskHooks and its
// counters.
lt::disk_io_constructor_type HookedDiskIo(lt::disk_io_constructor_type inner,
                                          std::shared_ptr<DiskHooks> hooks) {
    return [inner = std::move(inner), hooks = std::move(hooks)](
               lt::io_context& ioc, const lt::settings_interface& settings,
               lt::counters& counters) -> std::unique_ptr<lt::disk_interface> {
        // The inner back end is constructed first with the caller's arguments, and only then
        // wrapped.
        return std::make_unique<Hooked>(inner(ioc, settings, counters), hooks);
    };
}

} // namespace testing_support
