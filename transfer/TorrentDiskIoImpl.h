#pragma once

#include "transfer/TorrentDiskFiles.h"
#include "transfer/TorrentDiskThread.h"

#include <libtorrent/disk_buffer_holder.hpp>
#include <libtorrent/disk_interface.hpp>
#include <libtorrent/disk_observer.hpp>
#include <libtorrent/io_context.hpp>
#include <libtorrent/performance_counters.hpp>
#include <libtorrent/settings_pack.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Reads, writes and v1 hashes go to each torrent's TorrentDiskFiles; the rest
// (checking against resume data, moving, renaming, deleting, priorities,
// v2 hashes) to libtorrent's plain-file back end. Both run on one thread, in
// the order the session gave them, so they see one another's work. A torrent
// whose files were renamed or moved, or that keeps files in a part file, is
// left to the plain-file back end for good.
class TorrentDiskIo final : public lt::disk_interface, public lt::buffer_allocator_interface {
public:
    TorrentDiskIo(lt::io_context& ioc, const lt::settings_interface& settings,
                  lt::counters& counters);
    ~TorrentDiskIo() override;

    lt::storage_holder new_torrent(const lt::storage_params& params,
                                   const std::shared_ptr<void>& torrent) override;
    void remove_torrent(lt::storage_index_t index) override;

    void async_read(lt::storage_index_t storage, const lt::peer_request& request,
                    std::function<void(lt::disk_buffer_holder, const lt::storage_error&)> handler,
                    lt::disk_job_flags_t flags) override;
    bool async_write(lt::storage_index_t storage, const lt::peer_request& request,
                     const char* buffer, std::shared_ptr<lt::disk_observer> observer,
                     std::function<void(const lt::storage_error&)> handler,
                     lt::disk_job_flags_t flags) override;
    void async_hash(
        lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
        lt::disk_job_flags_t flags,
        std::function<void(lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error&)>
            handler) override;
    void async_hash2(
        lt::storage_index_t storage, lt::piece_index_t piece, int offset,
        lt::disk_job_flags_t flags,
        std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)>
            handler) override;
    void async_move_storage(
        lt::storage_index_t storage, std::string path, lt::move_flags_t flags,
        std::function<void(lt::status_t, const std::string&, const lt::storage_error&)> handler)
        override;
    void async_release_files(lt::storage_index_t storage, std::function<void()> handler) override;
    void
    async_check_files(lt::storage_index_t storage, const lt::add_torrent_params* resume,
                      lt::aux::vector<std::string, lt::file_index_t> links,
                      std::function<void(lt::status_t, const lt::storage_error&)> handler) override;
    void async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) override;
    void async_rename_file(
        lt::storage_index_t storage, lt::file_index_t index, std::string name,
        std::function<void(const std::string&, lt::file_index_t, const lt::storage_error&)> handler)
        override;
    void async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                            std::function<void(const lt::storage_error&)> handler) override;
    void async_set_file_priority(
        lt::storage_index_t storage,
        lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
        std::function<void(const lt::storage_error&,
                           lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
            handler) override;
    void async_clear_piece(lt::storage_index_t storage, lt::piece_index_t piece,
                           std::function<void(lt::piece_index_t)> handler) override;

    void update_stats_counters(lt::counters& counters) const override;
    std::vector<lt::open_file_state> get_status(lt::storage_index_t storage) const override;
    void abort(bool wait) override;
    void submit_jobs() override;
    void settings_updated() override;

    void free_disk_buffer(char* buffer) override;

private:
    struct Torrent {
        lt::storage_holder plain;
        // Empty once the torrent is left to the plain-file back end.
        std::optional<TorrentDiskFiles> files;
    };

    // Runs `job` on the disk thread. What it throws is handed to `fail` as
    // the job's storage error, for the job's handler, as libtorrent's own
    // disk threads do.
    void Queue(std::function<void()> job, std::function<void(const lt::storage_error&)> fail);
    Torrent& At(lt::storage_index_t storage);
    // Leaves the torrent's files to the plain-file back end from now on.
    void HandOver(lt::storage_index_t storage);
    // Closes what the torrent's files hold open; they open again when used.
    void CloseFiles(lt::storage_index_t storage);
    // Closes the torrent's files, then hands the job to the plain-file back
    // end (release or stop); `handler` runs however the job ends.
    using PlainJob = void (lt::disk_interface::*)(lt::storage_index_t, std::function<void()>);
    void CloseFilesThen(lt::storage_index_t storage, std::function<void()> handler,
                        PlainJob forward);
    void WriteDone(int bytes);

    lt::io_context& m_ioc;
    const lt::settings_interface& m_settings;
    lt::counters& m_counters;
    std::unique_ptr<lt::disk_interface> m_plain;
    // Touched on the disk thread only.
    std::vector<std::unique_ptr<Torrent>> m_torrents;
    std::vector<char> m_hashScratch;

    // Writes given but not yet done, and the peers waiting for them to drop.
    std::mutex m_queueMutex;
    std::condition_variable m_roomForWrites;
    std::int64_t m_queuedBytes = 0;
    bool m_queueFull = false;
    std::vector<std::weak_ptr<lt::disk_observer>> m_waiting;
    std::atomic<std::int64_t> m_maxQueuedBytes;
    // Once the session ends, hashes still to come are not worth doing.
    std::atomic<bool> m_aborted{false};

    // Last, so it ends before what its jobs use.
    TorrentDiskThread m_thread;
};
