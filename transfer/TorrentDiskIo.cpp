/*
 * Provides libtorrent's disk_interface by posting every job to m_thread and posting each result
 * back to the session's io_context. Torrents with an unmapped file layout and no skipped file are
 * read, written and v1-hashed through their own TorrentDiskFiles; everything else, and every job
 * that moves, renames, checks, deletes or reprioritizes files, is forwarded to libtorrent's posix
 * back end, which also hands out storage indexes. Writes are copied and counted in a byte queue:
 * past the configured limit peers are told to wait and are woken at half of it, and past a further
 * headroom the network thread itself blocks. A job that throws is turned into a storage error
 * through its fail path.
 */
#include "transfer/TorrentDiskIo.h"

#include "transfer/TorrentDiskIoImpl.h"

#include <libtorrent/aux_/vector.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/operations.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/time.hpp>

#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr int kBlockSize = lt::default_block_size;
// The queue setting counts up to this many bytes: blocks wait in memory,
// not in the file system's cache.
constexpr std::int64_t kMaxQueueLimit = 64 << 20;
// Peers told to wait stop reading from their sockets, but what they read
// before still comes in. Only this far past the queue limit does the network
// thread wait for the disk rather than hold ever more blocks in memory, so
// that a slow disk slows the peers and not the session.
constexpr std::int64_t kBackstopHeadroom = 16 << 20;
// Pieces are read back for their hash in parts of this size.
constexpr std::size_t kHashScratchSize = 1 << 20;

// One job done without error, in the session's statistics.
void CountJob(lt::counters& counters, lt::time_point start, int blocksCounter, int opsCounter,
              int timeCounter) {
    // Microseconds spent, added both to the job type's own time counter and to the total disk job
    // time.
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
std::int64_t MaxQueuedBytes(const lt::settings_interface& settings) {
    // A negative setting becomes 0 and anything above 64 MiB becomes 64 MiB.
    return std::clamp<std::int64_t>(settings.get_int(lt::settings_pack::max_queued_disk_bytes), 0,
                                    kMaxQueueLimit);
}

// A handler that both the job and its error path may call.
template <class Handler> std::shared_ptr<Handler> Share(Handler handler) {
    return std::make_shared<Handler>(std::move(handler));
}

// A job without a handler has nobody to tell of its failure but the log.
void LogFailedJob(const char* job, const lt::storage_error& error) {
    std::fprintf(stderr, "torrent disk: %s failed: %s\n", job, error.ec.message().c_str());
}

// Given to hash jobs that start after abort; operation_aborted is the code asio uses for cancelled
// work.
lt::storage_error Aborted() {
    lt::storage_error error;
    error.ec = boost::asio::error::operation_aborted;
    error.operation = lt::operation_t::unknown;
    return error;
}

} // namespace

std::unique_ptr<lt::disk_interface> MakeTorrentDiskIo(lt::io_context& ioc,
                                                      const lt::settings_interface& settings,
                                                      lt::counters& counters) {
    return std::make_unique<TorrentDiskIo>(ioc, settings, counters);
}

// m_plain is libtorrent's posix disk I/O on the same io_context, settings and counters, and does
// every job this class does not do itself; m_hashScratch is the one buffer every own hash reads
// through.
TorrentDiskIo::TorrentDiskIo(lt::io_context& ioc, const lt::settings_interface& settings,
                             lt::counters& counters)
    : m_ioc(ioc), m_settings(settings), m_counters(counters),
      m_plain(lt::posix_disk_io_constructor(ioc, settings, counters)),
      m_hashScratch(kHashScratchSize), m_maxQueuedBytes(MaxQueuedBytes(settings)) {}

// The thread is stopped first, so the torrent entries are dropped only after the jobs that use
// them.
TorrentDiskIo::~TorrentDiskIo() {
    m_thread.Stop();
    m_torrents.clear();
}

void TorrentDiskIo::Queue(std::function<void()> job,
                          std::function<void(const lt::storage_error&)> fail) {
    // The network thread keeps running until the job's result is handed to
    // it: the session's end waits for that, and our read buffers are freed
    // there, while this object still lives.
    m_thread.Post(
        [work = boost::asio::make_work_guard(m_ioc), job = std::move(job), fail = std::move(fail)] {
            // A job that returns normally reports its own result; only an exception reaches fail,
            // with its code mapped: a system_error keeps its code, bad_alloc becomes no_memory,
            // any other std::exception becomes fault.
            lt::storage_error error;
            try {
                job();
                return;
            } catch (const boost::system::system_error& thrown) {
                error.ec = thrown.code();
            } catch (const std::bad_alloc&) {
                error.ec = lt::errors::no_memory;
            } catch (const std::exception&) {
                error.ec = boost::asio::error::fault;
            }
            error.operation = lt::operation_t::exception;
            fail(error);
        });
}

// No bounds or null check: the slot must have been filled by new_torrent and not yet reset by
// remove_torrent.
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
        // Own file handling only for torrents without a mapped file layout and without any skipped
        // file; otherwise files stays empty and every job of the torrent goes to the plain back
        // end.
        if (params.mapped_files == nullptr && !KeepsAPartFile(params.priorities))
            entry->files.emplace(params.files, params.path,
                                 TorrentDiskFiles::Options{
                                     m_settings.get_int(lt::settings_pack::file_pool_size),
                                     m_settings.get_bool(lt::settings_pack::no_atime_storage)});
        const auto slot = static_cast<std::size_t>(static_cast<int>(index));
        // An index past the current size grows the vector, e.g. index 3 in a two-slot vector makes
        // four slots, leaving slot 2 empty.
        if (m_torrents.size() <= slot)
            m_torrents.resize(slot + 1);
        m_torrents[slot] = std::move(entry);
    });
    return lt::storage_holder(index, *this);
}

void TorrentDiskIo::remove_torrent(lt::storage_index_t index) {
    // Queued behind the torrent's earlier jobs, so they still find its entry.
    Queue(
        [this, index] {
            // The plain-file back end frees the index when its holder goes.
            m_torrents[static_cast<std::size_t>(static_cast<int>(index))].reset();
        },
        [](const lt::storage_error& error) { LogFailedJob("removing a torrent", error); });
}

void TorrentDiskIo::HandOver(lt::storage_index_t storage) {
    // From here on the torrent's jobs go to the plain back end for good, since files is only set
    // in new_torrent; done before jobs that change file names, places or part-file use, which
    // TorrentDiskFiles does not follow.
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
    auto done = Share(std::move(handler));
    Queue(
        [this, storage, request, flags, done] {
            Torrent& torrent = At(storage);
            // Torrents without own file handling are read by the plain back end, which calls the
            // handler itself.
            if (!torrent.files) {
                m_plain->async_read(
                    storage, request,
                    [done](lt::disk_buffer_holder buffer, const lt::storage_error& error) {
                        (*done)(std::move(buffer), error);
                    },
                    flags);
                return;
            }
            const lt::time_point start = lt::clock_type::now();
            // A full block is allocated whatever request.length is; free_disk_buffer gives it back
            // with std::free, matching this malloc.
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
            // Only jobs without error are counted.
            if (!error)
                CountJob(m_counters, start, lt::counters::num_blocks_read,
                         lt::counters::num_read_ops, lt::counters::disk_read_time);
            // The handler runs on the network thread, with the buffer moved into it.
            boost::asio::post(m_ioc, [done, buffer = std::move(buffer), error]() mutable {
                (*done)(std::move(buffer), error);
            });
        },
        [this, done](const lt::storage_error& error) {
            // A read that threw gives the handler an empty buffer.
            boost::asio::post(m_ioc, [done, error] { (*done)(lt::disk_buffer_holder(), error); });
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

    // Returned to the caller: true means the peer should wait, and its observer is called back
    // once the queue drains.
    bool full = false;
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        // The network thread blocks here only past limit plus headroom, e.g. with a 64 MiB limit
        // once 80 MiB are queued.
        m_roomForWrites.wait(lock, [this] {
            return m_queuedBytes <
                   m_maxQueuedBytes.load(std::memory_order_relaxed) + kBackstopHeadroom;
        });
        // The queue turns full once its bytes pass the limit and stays full until WriteDone brings
        // it to half; meanwhile every write with an observer adds it to m_waiting.
        m_queuedBytes += length;
        if (m_queuedBytes > m_maxQueuedBytes.load(std::memory_order_relaxed))
            m_queueFull = true;
        if (m_queueFull && observer) {
            m_waiting.push_back(observer);
            full = true;
        }
    }

    auto done = Share(std::move(handler));
    Queue(
        [this, storage, request, flags, copy, done] {
            Torrent& torrent = At(storage);
            if (!torrent.files) {
                m_plain->async_write(
                    storage, request, copy.get(), {},
                    [done](const lt::storage_error& error) { (*done)(error); }, flags);
                // The bytes are given back right after the block is handed on, not when the plain
                // back end reports its result.
                WriteDone(request.length);
                return;
            }
            const lt::time_point start = lt::clock_type::now();
            lt::storage_error error;
            torrent.files->Write(request.piece, request.start, {copy.get(), request.length}, error);
            if (!error)
                CountJob(m_counters, start, lt::counters::num_blocks_written,
                         lt::counters::num_write_ops, lt::counters::disk_write_time);
            boost::asio::post(m_ioc, [done, error] { (*done)(error); });
            WriteDone(request.length);
        },
        [this, done, length](const lt::storage_error& error) {
            boost::asio::post(m_ioc, [done, error] { (*done)(error); });
            // A write that threw still gives back its bytes, or they would count against the queue
            // forever.
            WriteDone(length);
        });
    return full;
}

void TorrentDiskIo::WriteDone(int bytes) {
    std::vector<std::weak_ptr<lt::disk_observer>> waking;
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        const std::int64_t limit = m_maxQueuedBytes.load(std::memory_order_relaxed);
        const std::int64_t backstop = limit + kBackstopHeadroom;
        m_queuedBytes -= bytes;
        // Only a write that takes the queue from at or above the backstop to below it wakes
        // blocked writers: with 80 MiB as backstop, 80 MiB falling to just under it wakes them,
        // and later drops do not.
        if (m_queuedBytes + bytes >= backstop && m_queuedBytes < backstop)
            m_roomForWrites.notify_all();
        // Waiters are released only once the queue is at most half the limit, e.g. 32 MiB for a 64
        // MiB limit, leaving a gap between telling peers to wait and letting them send.
        if (!m_queueFull || m_queuedBytes > limit / 2)
            return;
        m_queueFull = false;
        waking.swap(m_waiting);
    }
    if (waking.empty())
        return;
    // Observers are called on the network thread, outside the mutex; weak pointers skip peers gone
    // meanwhile.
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
    auto done = Share(std::move(handler));
    auto fail = [this, done, piece](const lt::storage_error& error) {
        boost::asio::post(m_ioc, [done, piece, error] { (*done)(piece, lt::sha1_hash(), error); });
    };
    Queue(
        [this, storage, piece, v2, flags, done, fail] {
            // Checked when the job runs, not when it is queued, so a hash queued before abort is
            // also answered as aborted.
            if (m_aborted.load(std::memory_order_relaxed)) {
                fail(Aborted());
                return;
            }
            Torrent& torrent = At(storage);
            // Only v1 hashes of torrents with own file handling are done here; v2 block hashes, or
            // a job without the v1 flag, go to the plain back end.
            if (!torrent.files || !v2.empty() || !(flags & lt::disk_interface::v1_hash)) {
                m_plain->async_hash(
                    storage, piece, v2, flags,
                    [done](lt::piece_index_t p, const lt::sha1_hash& hash,
                           const lt::storage_error& error) { (*done)(p, hash, error); });
                return;
            }
            const lt::time_point start = lt::clock_type::now();
            lt::storage_error error;
            // m_hashScratch is one buffer, reused by every hash job run on the disk thread.
            const lt::sha1_hash hash = torrent.files->HashPiece(piece, m_hashScratch, error);
            if (!error)
                CountJob(m_counters, start, lt::counters::num_read_back, lt::counters::num_read_ops,
                         lt::counters::disk_hash_time);
            boost::asio::post(m_ioc, [done, piece, hash, error] { (*done)(piece, hash, error); });
        },
        fail);
}

void TorrentDiskIo::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)>
        handler) {
    auto done = Share(std::move(handler));
    auto fail = [this, done, piece](const lt::storage_error& error) {
        boost::asio::post(m_ioc,
                          [done, piece, error] { (*done)(piece, lt::sha256_hash(), error); });
    };
    Queue(
        [this, storage, piece, offset, flags, done, fail] {
            if (m_aborted.load(std::memory_order_relaxed)) {
                fail(Aborted());
                return;
            }
            // SHA-256 block hashes are always left to the plain back end.
            m_plain->async_hash2(
                storage, piece, offset, flags,
                [done](lt::piece_index_t p, const lt::sha256_hash& hash,
                       const lt::storage_error& error) { (*done)(p, hash, error); });
        },
        fail);
}

void TorrentDiskIo::async_move_storage(
    lt::storage_index_t storage, std::string path, lt::move_flags_t flags,
    std::function<void(lt::status_t, const std::string&, const lt::storage_error&)> handler) {
    auto done = Share(std::move(handler));
    Queue(
        [this, storage, path, flags, done] {
            // After a move the files lie where TorrentDiskFiles would not look, so the torrent is
            // handed to the plain back end first.
            HandOver(storage);
            m_plain->async_move_storage(
                storage, path, flags,
                [done](lt::status_t status, const std::string& where,
                       const lt::storage_error& error) { (*done)(status, where, error); });
        },
        [this, done, path](const lt::storage_error& error) {
            boost::asio::post(m_ioc, [done, path, error] {
                (*done)(lt::status_t::fatal_disk_error, path, error);
            });
        });
}

void TorrentDiskIo::async_release_files(lt::storage_index_t storage,
                                        std::function<void()> handler) {
    CloseFilesThen(storage, std::move(handler), &lt::disk_interface::async_release_files);
}

void TorrentDiskIo::async_check_files(
    lt::storage_index_t storage, const lt::add_torrent_params* resume,
    lt::aux::vector<std::string, lt::file_index_t> links,
    std::function<void(lt::status_t, const lt::storage_error&)> handler) {
    auto done = Share(std::move(handler));
    auto fileLinks =
        std::make_shared<lt::aux::vector<std::string, lt::file_index_t>>(std::move(links));
    Queue(
        [this, storage, resume, fileLinks, done] {
            // The check looks at what lies on disk now.
            if (Torrent& torrent = At(storage); torrent.files)
                torrent.files->ForgetAll();
            // The ForgetAll above also lifts ESTALE marks, so files found on disk by this check
            // are opened as new ones afterwards.
            m_plain->async_check_files(storage, resume, std::move(*fileLinks),
                                       [done](lt::status_t status, const lt::storage_error& error) {
                                           (*done)(status, error);
                                       });
        },
        [this, done](const lt::storage_error& error) {
            boost::asio::post(m_ioc,
                              [done, error] { (*done)(lt::status_t::fatal_disk_error, error); });
        });
}

void TorrentDiskIo::async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) {
    CloseFilesThen(storage, std::move(handler), &lt::disk_interface::async_stop_torrent);
}

void TorrentDiskIo::CloseFilesThen(lt::storage_index_t storage, std::function<void()> handler,
                                   PlainJob forward) {
    auto done = Share(std::move(handler));
    auto callDone = [done] {
        // A null handler is skipped rather than called.
        if (*done)
            (*done)();
    };
    Queue(
        [this, storage, forward, callDone] {
            // Own descriptors are closed before the plain back end releases or stops the torrent,
            // so neither side keeps the files open.
            CloseFiles(storage);
            ((*m_plain).*forward)(storage, callDone);
        },
        [this, callDone](const lt::storage_error&) { boost::asio::post(m_ioc, callDone); });
}

void TorrentDiskIo::async_rename_file(
    lt::storage_index_t storage, lt::file_index_t index, std::string name,
    std::function<void(const std::string&, lt::file_index_t, const lt::storage_error&)> handler) {
    auto done = Share(std::move(handler));
    Queue(
        [this, storage, index, name, done] {
            // A renamed file is no longer at the path TorrentDiskFiles computes, so the torrent is
            // handed over first.
            HandOver(storage);
            m_plain->async_rename_file(
                storage, index, name,
                [done](const std::string& newName, lt::file_index_t file,
                       const lt::storage_error& error) { (*done)(newName, file, error); });
        },
        [this, done, index, name](const lt::storage_error& error) {
            // A rename that threw gives the handler the requested name back with the error.
            boost::asio::post(m_ioc, [done, index, name, error] { (*done)(name, index, error); });
        });
}

void TorrentDiskIo::async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                                       std::function<void(const lt::storage_error&)> handler) {
    auto done = Share(std::move(handler));
    Queue(
        [this, storage, options, done] {
            // Forgetting first means a file made again after the delete is opened as a new one,
            // not reported as ESTALE.
            if (Torrent& torrent = At(storage); torrent.files)
                torrent.files->ForgetAll();
            m_plain->async_delete_files(storage, options,
                                        [done](const lt::storage_error& error) { (*done)(error); });
        },
        [this, done](const lt::storage_error& error) {
            boost::asio::post(m_ioc, [done, error] { (*done)(error); });
        });
}

void TorrentDiskIo::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> prio,
    std::function<void(const lt::storage_error&,
                       lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
        handler) {
    using Priorities = lt::aux::vector<lt::download_priority_t, lt::file_index_t>;
    auto done = Share(std::move(handler));
    auto priorities = std::make_shared<const Priorities>(std::move(prio));
    Queue(
        [this, storage, priorities, done] {
            // Once any file is skipped it lives in the part file, which only the plain back end
            // handles, so the torrent is handed over for good.
            if (KeepsAPartFile(*priorities))
                HandOver(storage);
            m_plain->async_set_file_priority(
                storage, *priorities, [done](const lt::storage_error& error, Priorities set) {
                    (*done)(error, std::move(set));
                });
        },
        [this, done, priorities](const lt::storage_error& error) {
            boost::asio::post(m_ioc, [done, priorities, error] { (*done)(error, *priorities); });
        });
}

void TorrentDiskIo::async_clear_piece(lt::storage_index_t storage, lt::piece_index_t piece,
                                      std::function<void(lt::piece_index_t)> handler) {
    auto done = Share(std::move(handler));
    // Behind every job given before it, so nothing still writes to the piece.
    Queue(
        [this, storage, piece, done] {
            // Dropping the piece's failed writes lets its next hash read the disk again.
            if (Torrent& torrent = At(storage); torrent.files)
                torrent.files->ClearPiece(piece);
            m_plain->async_clear_piece(storage, piece, [done](lt::piece_index_t p) { (*done)(p); });
        },
        [this, done, piece](const lt::storage_error&) {
            boost::asio::post(m_ioc, [done, piece] { (*done)(piece); });
        });
}

// Statistics are counted per job in CountJob, so nothing is added here; no open-file state is
// reported either.
void TorrentDiskIo::update_stats_counters(lt::counters&) const {}

std::vector<lt::open_file_state> TorrentDiskIo::get_status(lt::storage_index_t) const {
    return {};
}

void TorrentDiskIo::abort(bool wait) {
    // Writes already given are done first; hashes still to come are
    // answered as aborted.
    m_aborted.store(true, std::memory_order_relaxed);
    if (wait)
        m_thread.Stop();
    else
        m_thread.RequestStop();
}

// Jobs are posted as they come, so there is nothing to flush.
void TorrentDiskIo::submit_jobs() {}

void TorrentDiskIo::settings_updated() {
    {
        // Peers waiting for a queue that the new limit no longer holds full
        // are woken by the next write done.
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        // Stored under the queue mutex so async_write and WriteDone compare against one limit;
        // writers blocked at the old backstop recheck against the new one.
        m_maxQueuedBytes.store(MaxQueuedBytes(m_settings), std::memory_order_relaxed);
        m_roomForWrites.notify_all();
    }
    // The plain back end's update is queued behind earlier jobs.
    Queue([this] { m_plain->settings_updated(); },
          [](const lt::storage_error& error) { LogFailedJob("applying settings", error); });
}

void TorrentDiskIo::free_disk_buffer(char* buffer) {
    // Frees blocks that async_read allocated with malloc.
    std::free(buffer);
}
