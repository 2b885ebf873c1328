#include "transfer/TorrentDiskIo.h"

#include "transfer/TorrentDiskIoImpl.h"

#include <libtorrent/aux_/vector.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/time.hpp>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBlockSize = lt::default_block_size;
// Peers may go on handing over blocks while the write queue is full. Past
// this many bytes the network thread waits for the disk rather than holding
// ever more blocks in memory.
constexpr int kMaxHeldWriteBytes = 2 << 20;
// Pieces are read back for their hash in parts of this size.
constexpr std::size_t kHashScratchSize = 1 << 20;

// One job done without error, in the session's statistics.
void CountJob(lt::counters& counters, lt::time_point start, int blocksCounter, int opsCounter,
              int timeCounter) {
    const std::int64_t time = lt::total_microseconds(lt::clock_type::now() - start);
    counters.inc_stats_counter(blocksCounter);
    counters.inc_stats_counter(opsCounter);
    counters.inc_stats_counter(timeCounter, time);
    counters.inc_stats_counter(lt::counters::disk_job_time, time);
}

// A file left out of the download lives in libtorrent's part file.
bool KeepsAPartFile(const lt::aux::vector<lt::download_priority_t, lt::file_index_t>& priorities) {
    return std::any_of(priorities.begin(), priorities.end(),
                       [](lt::download_priority_t p) { return p == lt::dont_download; });
}

// Peers stop handing over blocks while more than this waits to be written.
int MaxQueuedBytes(const lt::settings_interface& settings) {
    return settings.get_int(lt::settings_pack::max_queued_disk_bytes);
}

} // namespace

std::unique_ptr<lt::disk_interface> MakeTorrentDiskIo(lt::io_context& ioc,
                                                      const lt::settings_interface& settings,
                                                      lt::counters& counters) {
    return std::make_unique<TorrentDiskIo>(ioc, settings, counters);
}

TorrentDiskIo::TorrentDiskIo(lt::io_context& ioc, const lt::settings_interface& settings,
                             lt::counters& counters)
    : m_ioc(ioc), m_settings(settings), m_counters(counters),
      m_plain(lt::posix_disk_io_constructor(ioc, settings, counters)),
      m_hashScratch(kHashScratchSize), m_maxQueuedBytes(MaxQueuedBytes(settings)) {}

TorrentDiskIo::~TorrentDiskIo() {
    m_thread.Stop();
    m_torrents.clear();
}

void TorrentDiskIo::Queue(std::function<void()> job) {
    // The network thread keeps running until the job's result is handed to
    // it: the session's end waits for that, and our read buffers are freed
    // there, while this object still lives.
    m_thread.Post([work = boost::asio::make_work_guard(m_ioc), job = std::move(job)] { job(); });
}

TorrentDiskIo::Torrent& TorrentDiskIo::At(lt::storage_index_t storage) {
    return *m_torrents[static_cast<std::size_t>(static_cast<int>(storage))];
}

lt::storage_holder TorrentDiskIo::new_torrent(const lt::storage_params& params,
                                              const std::shared_ptr<void>& torrent) {
    lt::storage_index_t index{0};
    // The plain-file back end hands out the index; both keep the torrent there.
    m_thread.Run([&] {
        auto entry = std::make_unique<Torrent>();
        entry->plain = m_plain->new_torrent(params, torrent);
        index = entry->plain;
        if (params.mapped_files == nullptr && !KeepsAPartFile(params.priorities))
            entry->files.emplace(params.files, params.path,
                                 m_settings.get_int(lt::settings_pack::file_pool_size));
        const auto slot = static_cast<std::size_t>(static_cast<int>(index));
        if (m_torrents.size() <= slot)
            m_torrents.resize(slot + 1);
        m_torrents[slot] = std::move(entry);
    });
    return lt::storage_holder(index, *this);
}

void TorrentDiskIo::remove_torrent(lt::storage_index_t index) {
    Queue([this, index] {
        // The plain-file back end frees the index when its holder goes.
        m_torrents[static_cast<std::size_t>(static_cast<int>(index))].reset();
    });
}

void TorrentDiskIo::HandOver(lt::storage_index_t storage) {
    At(storage).files.reset();
}

void TorrentDiskIo::CloseFiles(lt::storage_index_t storage) {
    if (Torrent& torrent = At(storage); torrent.files)
        torrent.files->CloseAll();
}

void TorrentDiskIo::async_read(
    lt::storage_index_t storage, const lt::peer_request& request,
    std::function<void(lt::disk_buffer_holder, const lt::storage_error&)> handler,
    lt::disk_job_flags_t flags) {
    Queue([this, storage, request, flags, handler = std::move(handler)]() mutable {
        Torrent& torrent = At(storage);
        if (!torrent.files) {
            m_plain->async_read(storage, request, std::move(handler), flags);
            return;
        }
        const lt::time_point start = lt::clock_type::now();
        lt::disk_buffer_holder buffer(*this, static_cast<char*>(std::malloc(kBlockSize)),
                                      kBlockSize);
        lt::storage_error error;
        if (!buffer) {
            error.ec = lt::errors::no_memory;
            error.operation = lt::operation_t::alloc_cache_piece;
        } else {
            torrent.files->Read(request.piece, request.start, {buffer.data(), request.length},
                                error);
        }
        if (!error)
            CountJob(m_counters, start, lt::counters::num_blocks_read, lt::counters::num_read_ops,
                     lt::counters::disk_read_time);
        boost::asio::post(m_ioc, [handler = std::move(handler), buffer = std::move(buffer),
                                  error]() mutable { handler(std::move(buffer), error); });
    });
}

bool TorrentDiskIo::async_write(lt::storage_index_t storage, const lt::peer_request& request,
                                const char* data, std::shared_ptr<lt::disk_observer> observer,
                                std::function<void(const lt::storage_error&)> handler,
                                lt::disk_job_flags_t flags) {
    // The caller's buffer is only lent for this call.
    std::shared_ptr<char[]> copy = std::make_shared_for_overwrite<char[]>(request.length);
    std::memcpy(copy.get(), data, static_cast<std::size_t>(request.length));
    const int length = request.length;

    bool full = false;
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_roomForWrites.wait(lock, [this] { return m_queuedBytes < kMaxHeldWriteBytes; });
        m_queuedBytes += length;
        if (m_queuedBytes > m_maxQueuedBytes.load(std::memory_order_relaxed))
            m_queueFull = true;
        if (m_queueFull && observer) {
            m_waiting.push_back(observer);
            full = true;
        }
    }

    Queue([this, storage, request, flags, copy = std::move(copy),
           handler = std::move(handler)]() mutable {
        Torrent& torrent = At(storage);
        if (!torrent.files) {
            m_plain->async_write(storage, request, copy.get(), {}, std::move(handler), flags);
            WriteDone(request.length);
            return;
        }
        const lt::time_point start = lt::clock_type::now();
        lt::storage_error error;
        torrent.files->Write(request.piece, request.start, {copy.get(), request.length}, error);
        if (!error)
            CountJob(m_counters, start, lt::counters::num_blocks_written,
                     lt::counters::num_write_ops, lt::counters::disk_write_time);
        boost::asio::post(m_ioc, [handler = std::move(handler), error] { handler(error); });
        WriteDone(request.length);
    });
    return full;
}

void TorrentDiskIo::WriteDone(int bytes) {
    std::vector<std::weak_ptr<lt::disk_observer>> waking;
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queuedBytes -= bytes;
        if (m_queuedBytes + bytes >= kMaxHeldWriteBytes && m_queuedBytes < kMaxHeldWriteBytes)
            m_roomForWrites.notify_all();
        if (!m_queueFull || m_queuedBytes > m_maxQueuedBytes.load(std::memory_order_relaxed) / 2)
            return;
        m_queueFull = false;
        waking.swap(m_waiting);
    }
    if (waking.empty())
        return;
    boost::asio::post(m_ioc, [waking = std::move(waking)] {
        for (const std::weak_ptr<lt::disk_observer>& weak : waking)
            if (const std::shared_ptr<lt::disk_observer> observer = weak.lock())
                observer->on_disk();
    });
}

void TorrentDiskIo::async_hash(
    lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
    lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error&)>
        handler) {
    Queue([this, storage, piece, v2, flags, handler = std::move(handler)]() mutable {
        Torrent& torrent = At(storage);
        if (!torrent.files || !v2.empty() || !(flags & lt::disk_interface::v1_hash)) {
            m_plain->async_hash(storage, piece, v2, flags, std::move(handler));
            return;
        }
        const lt::time_point start = lt::clock_type::now();
        lt::storage_error error;
        const lt::sha1_hash hash = torrent.files->HashPiece(piece, m_hashScratch, error);
        if (!error)
            CountJob(m_counters, start, lt::counters::num_read_back, lt::counters::num_read_ops,
                     lt::counters::disk_hash_time);
        boost::asio::post(m_ioc, [handler = std::move(handler), piece, hash, error] {
            handler(piece, hash, error);
        });
    });
}

void TorrentDiskIo::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)>
        handler) {
    Queue([this, storage, piece, offset, flags, handler = std::move(handler)]() mutable {
        m_plain->async_hash2(storage, piece, offset, flags, std::move(handler));
    });
}

void TorrentDiskIo::async_move_storage(
    lt::storage_index_t storage, std::string path, lt::move_flags_t flags,
    std::function<void(lt::status_t, const std::string&, const lt::storage_error&)> handler) {
    Queue([this, storage, path = std::move(path), flags, handler = std::move(handler)]() mutable {
        HandOver(storage);
        m_plain->async_move_storage(storage, std::move(path), flags, std::move(handler));
    });
}

void TorrentDiskIo::async_release_files(lt::storage_index_t storage,
                                        std::function<void()> handler) {
    Queue([this, storage, handler = std::move(handler)]() mutable {
        CloseFiles(storage);
        m_plain->async_release_files(storage, std::move(handler));
    });
}

void TorrentDiskIo::async_check_files(
    lt::storage_index_t storage, const lt::add_torrent_params* resume,
    lt::aux::vector<std::string, lt::file_index_t> links,
    std::function<void(lt::status_t, const lt::storage_error&)> handler) {
    Queue(
        [this, storage, resume, links = std::move(links), handler = std::move(handler)]() mutable {
            m_plain->async_check_files(storage, resume, std::move(links), std::move(handler));
        });
}

void TorrentDiskIo::async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) {
    Queue([this, storage, handler = std::move(handler)]() mutable {
        CloseFiles(storage);
        m_plain->async_stop_torrent(storage, std::move(handler));
    });
}

void TorrentDiskIo::async_rename_file(
    lt::storage_index_t storage, lt::file_index_t index, std::string name,
    std::function<void(const std::string&, lt::file_index_t, const lt::storage_error&)> handler) {
    Queue([this, storage, index, name = std::move(name), handler = std::move(handler)]() mutable {
        HandOver(storage);
        m_plain->async_rename_file(storage, index, std::move(name), std::move(handler));
    });
}

void TorrentDiskIo::async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                                       std::function<void(const lt::storage_error&)> handler) {
    Queue([this, storage, options, handler = std::move(handler)]() mutable {
        CloseFiles(storage);
        m_plain->async_delete_files(storage, options, std::move(handler));
    });
}

void TorrentDiskIo::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
    std::function<void(const lt::storage_error&,
                       lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
        handler) {
    Queue([this, storage, prio = std::move(prio), handler = std::move(handler)]() mutable {
        if (KeepsAPartFile(prio))
            HandOver(storage);
        m_plain->async_set_file_priority(storage, std::move(prio), std::move(handler));
    });
}

void TorrentDiskIo::async_clear_piece(lt::storage_index_t storage, lt::piece_index_t piece,
                                      std::function<void(lt::piece_index_t)> handler) {
    // Behind every job given before it, so nothing still writes to the piece.
    Queue([this, storage, piece, handler = std::move(handler)]() mutable {
        m_plain->async_clear_piece(storage, piece, std::move(handler));
    });
}

void TorrentDiskIo::update_stats_counters(lt::counters&) const {}

std::vector<lt::open_file_state> TorrentDiskIo::get_status(lt::storage_index_t) const {
    return {};
}

void TorrentDiskIo::abort(bool wait) {
    // Writes already given are done first.
    if (wait)
        m_thread.Stop();
}

void TorrentDiskIo::submit_jobs() {}

void TorrentDiskIo::settings_updated() {
    m_maxQueuedBytes.store(MaxQueuedBytes(m_settings), std::memory_order_relaxed);
    Queue([this] { m_plain->settings_updated(); });
}

void TorrentDiskIo::free_disk_buffer(char* buffer) {
    std::free(buffer);
}
