// The session's own disk back end: what it writes, reads back for other
// peers and hashes in a file check must be byte for byte what the seeder
// has, for files that cross pieces, sit in folders, are padded, or come in a
// torrent with v2 hashes. Blocks handed over while the write queue is full
// are written all the same. A file removed behind its back is not taken as
// there, and a disk that refuses a write is named for what it refuses.
#include "transfer/TorrentDiskFiles.h"
#include "transfer/TorrentDiskIo.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/HookedDiskIo.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/PrivateTmpfs.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::DiskHooks;
using testing_support::HookedDiskIo;
using testing_support::PatternBytes;
using testing_support::PrivateTmpfs;
using testing_support::ReadBytes;
using testing_support::ScratchFolder;
using testing_support::WaitUntil;
using testing_support::WriteBytes;

constexpr int kPieceSize = 64 * 1024;

struct GameFile {
    const char* name;
    std::size_t size;
};

// Sizes that end inside pieces, so pieces span two or three files.
constexpr GameFile kFiles[] = {
    {"game/a.pak", 1024 * 1024 + 123}, {"game/sub/b.pak", 300 * 1024 - 7}, {"game/c.pak", 5}};

// The other peers use libtorrent's own plain-file back end: it has no
// threads of its own, so ThreadSanitizer looks at ours alone.
enum class DiskBackEnd { Ours, Libtorrents };

std::unique_ptr<lt::session> MakeSession(lt::disk_io_constructor_type backEnd,
                                         int maxQueuedDiskBytes = 0) {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(lt::alert_category::status |
                                                             lt::alert_category::error |
                                                             lt::alert_category::storage)));
    if (maxQueuedDiskBytes > 0)
        pack.set_int(lt::settings_pack::max_queued_disk_bytes, maxQueuedDiskBytes);
    lt::session_params params(std::move(pack));
    params.disk_io_constructor = std::move(backEnd);
    return std::make_unique<lt::session>(std::move(params));
}

std::unique_ptr<lt::session> MakeSession(DiskBackEnd backEnd, int maxQueuedDiskBytes = 0) {
    return MakeSession(backEnd == DiskBackEnd::Ours
                           ? lt::disk_io_constructor_type(MakeTorrentDiskIo)
                           : lt::posix_disk_io_constructor,
                       maxQueuedDiskBytes);
}

std::string SavePath(const ScratchFolder& folder, const std::string& name) {
    const std::string path = folder / name;
    std::filesystem::create_directories(path);
    return path;
}

void WriteGame(const std::string& root) {
    std::uint32_t seed = 7;
    for (const GameFile& file : kFiles) {
        std::filesystem::create_directories(
            std::filesystem::path(root + "/" + file.name).parent_path());
        WriteBytes(root + "/" + file.name, PatternBytes(file.size, seed++));
    }
}

std::shared_ptr<const lt::torrent_info> MakeTorrent(const std::string& root,
                                                    lt::create_flags_t flags) {
    lt::file_storage files;
    lt::add_files(files, root + "/game");
    lt::create_torrent torrent(files, kPieceSize, flags);
    lt::set_piece_hashes(torrent, root);
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    return std::make_shared<const lt::torrent_info>(bytes, lt::from_span);
}

lt::torrent_handle Add(lt::session& session, std::shared_ptr<const lt::torrent_info> info,
                       const std::string& savePath) {
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(*info);
    params.save_path = savePath;
    params.storage_mode = lt::storage_mode_allocate;
    return session.add_torrent(params);
}

lt::tcp::endpoint Endpoint(const lt::session& session) {
    return {lt::make_address("127.0.0.1"), session.listen_port()};
}

// Until the torrent seeds or fails; false when neither came in time.
bool WaitToSeed(const lt::torrent_handle& torrent, lt::torrent_status* last) {
    return WaitUntil(
        [&] {
            *last = torrent.status();
            return last->is_seeding || last->errc;
        },
        std::chrono::seconds(60));
}

// Has `torrent` fetch from `peer` alone until it seeds.
void FetchFrom(const lt::torrent_handle& torrent, const lt::session& peer) {
    torrent.connect_peer(Endpoint(peer));
    lt::torrent_status status;
    ASSERT_TRUE(WaitToSeed(torrent, &status)) << "stalled at " << status.total_wanted_done;
    ASSERT_FALSE(status.errc) << status.errc.message();
}

bool WaitUntilChecked(const lt::torrent_handle& torrent) {
    return WaitUntil([&] {
        const lt::torrent_status status = torrent.status();
        return status.errc || (status.state != lt::torrent_status::checking_files &&
                               status.state != lt::torrent_status::checking_resume_data);
    });
}

void ExpectSameGame(const std::string& expected, const std::string& actual) {
    for (const GameFile& file : kFiles) {
        const auto want = ReadBytes(expected + "/" + file.name);
        const auto got = ReadBytes(actual + "/" + file.name);
        ASSERT_TRUE(want.has_value());
        ASSERT_TRUE(got.has_value()) << file.name << " missing";
        EXPECT_EQ(got->size(), want->size()) << file.name;
        EXPECT_TRUE(*got == *want) << file.name << " differs";
    }
}

struct Case {
    const char* name;
    lt::create_flags_t flags;
    int maxQueuedDiskBytes;
    bool padded;
};

class TorrentDiskIoTest : public ::testing::TestWithParam<Case> {};

TEST_P(TorrentDiskIoTest, DownloadsWhatTheSeederHasAndSeedsItOn) {
    const Case& c = GetParam();
    ScratchFolder folder;
    const std::string seeded = SavePath(folder, "seeder");
    WriteGame(seeded);
    const auto info = MakeTorrent(seeded, c.flags);
    bool hasPadFile = false;
    for (const lt::file_index_t index : info->files().file_range())
        hasPadFile = hasPadFile || info->files().pad_file_at(index);
    ASSERT_EQ(hasPadFile, c.padded) << "the case's torrent is not what it is meant to be";

    const auto seeder = MakeSession(DiskBackEnd::Libtorrents);
    const lt::torrent_handle source = Add(*seeder, info, seeded);
    lt::torrent_status status;
    ASSERT_TRUE(WaitToSeed(source, &status) && !status.errc) << status.errc.message();

    // Ours downloads. A write queue of one byte is full with every block.
    const auto ours = MakeSession(DiskBackEnd::Ours, c.maxQueuedDiskBytes);
    const std::string downloaded = SavePath(folder, "ours");
    ASSERT_NO_FATAL_FAILURE(FetchFrom(Add(*ours, info, downloaded), *seeder));
    ExpectSameGame(seeded, downloaded);

    // A third peer gets it from ours alone: the reads for other peers.
    seeder->remove_torrent(source);
    const auto third = MakeSession(DiskBackEnd::Libtorrents);
    const std::string passedOn = SavePath(folder, "third");
    ASSERT_NO_FATAL_FAILURE(FetchFrom(Add(*third, info, passedOn), *ours));
    ExpectSameGame(seeded, passedOn);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TorrentDiskIoTest,
    ::testing::Values(Case{"V1", lt::create_torrent::v1_only, 0, false},
                      Case{"V1PaddedWithAOneByteWriteQueue",
                           lt::create_torrent::v1_only | lt::create_torrent::canonical_files, 1,
                           true},
                      Case{"HybridV1AndV2", {}, 0, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(TorrentDiskIoCheck, AFileCheckKeepsTheGoodPiecesAndTheRestIsFetched) {
    ScratchFolder folder;
    const std::string seeded = SavePath(folder, "seeder");
    WriteGame(seeded);
    const auto info = MakeTorrent(seeded, lt::create_torrent::v1_only);

    // What a player may have: one byte wrong in a.pak, b.pak cut in half,
    // no c.pak.
    const std::string local = SavePath(folder, "ours");
    WriteGame(local);
    const std::size_t spoilt = 200 * 1024;
    {
        std::string a = *ReadBytes(local + "/game/a.pak");
        a[spoilt] = static_cast<char>(a[spoilt] ^ 0x5a);
        WriteBytes(local + "/game/a.pak", a);
    }
    std::filesystem::resize_file(local + "/game/sub/b.pak", 150 * 1024);
    std::filesystem::remove(local + "/game/c.pak");

    const auto ours = MakeSession(DiskBackEnd::Ours);
    const lt::torrent_handle torrent = Add(*ours, info, local);
    ASSERT_TRUE(WaitUntilChecked(torrent));
    const lt::torrent_status checked = torrent.status();
    ASSERT_FALSE(checked.errc) << checked.errc.message();

    lt::file_index_t aIndex{-1};
    for (const lt::file_index_t index : info->files().file_range())
        if (info->files().file_path(index) == "game/a.pak")
            aIndex = index;
    ASSERT_NE(aIndex, lt::file_index_t{-1});
    const lt::piece_index_t bad = info->map_file(aIndex, spoilt, 1).piece;
    EXPECT_TRUE(checked.pieces[lt::piece_index_t{0}]) << "a good piece was not recognised";
    EXPECT_FALSE(checked.pieces[bad]) << "the spoilt piece passed its check";
    EXPECT_FALSE(checked.pieces[lt::piece_index_t{info->num_pieces() - 1}])
        << "the piece of the missing file passed its check";
    EXPECT_GT(checked.num_pieces, info->num_pieces() / 2);
    EXPECT_LT(checked.num_pieces, info->num_pieces());

    const auto seeder = MakeSession(DiskBackEnd::Libtorrents);
    const lt::torrent_handle source = Add(*seeder, info, seeded);
    lt::torrent_status status;
    ASSERT_TRUE(WaitToSeed(source, &status) && !status.errc) << status.errc.message();
    ASSERT_NO_FATAL_FAILURE(FetchFrom(torrent, *seeder));
    ExpectSameGame(seeded, local);
}

// One archive in pieces of one block, so that its check and its download
// are many disk jobs.
constexpr std::size_t kArchiveSize = 4 << 20;
constexpr int kArchivePieceSize = 16 * 1024;

std::shared_ptr<const lt::torrent_info> MakeArchive(const std::string& root, std::size_t size,
                                                    int pieceSize) {
    // One mebibyte of pattern over and over: quick to make in a sanitizer
    // build, and no two blocks of a mebibyte alike.
    const std::string pattern = PatternBytes(1 << 20, 11);
    std::string content;
    content.reserve(size);
    while (content.size() < size)
        content.append(pattern, 0, std::min(pattern.size(), size - content.size()));
    WriteBytes(root + "/a.pak", content);
    lt::file_storage files;
    lt::add_files(files, root + "/a.pak");
    lt::create_torrent torrent(files, pieceSize, lt::create_torrent::v1_only);
    lt::set_piece_hashes(torrent, root);
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), torrent.generate());
    return std::make_shared<const lt::torrent_info>(bytes, lt::from_span);
}

// A seeder of its own with the archive, seeding.
struct ArchiveSeeder {
    explicit ArchiveSeeder(const ScratchFolder& folder, std::size_t size = kArchiveSize,
                           int pieceSize = kArchivePieceSize)
        : root(SavePath(folder, "seeder")), info(MakeArchive(root, size, pieceSize)),
          session(MakeSession(DiskBackEnd::Libtorrents)) {
        const lt::torrent_handle torrent = Add(*session, info, root);
        lt::torrent_status status;
        ready = WaitToSeed(torrent, &status) && !status.errc;
    }
    std::string root;
    std::shared_ptr<const lt::torrent_info> info;
    std::unique_ptr<lt::session> session;
    bool ready = false;
};

// Holds the session's disk thread in a signal handler, as a disk that stops
// answering would. Given while the thread waits for work, so it holds no
// lock of ours.
class DiskThreadHold {
public:
    DiskThreadHold() {
        struct sigaction action {};
        action.sa_handler = [](int) {
            s_holding = true;
            while (s_hold) {
                const timespec pause{0, 1000000};
                nanosleep(&pause, nullptr);
            }
            s_holding = false;
        };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &m_previous);
    }
    ~DiskThreadHold() {
        Release();
        sigaction(SIGUSR2, &m_previous, nullptr);
    }
    DiskThreadHold(const DiskThreadHold&) = delete;
    DiskThreadHold& operator=(const DiskThreadHold&) = delete;

    // False when there is no disk thread or it did not stop.
    bool Hold() {
        const pid_t thread = DiskThread();
        if (thread <= 0)
            return false;
        s_hold = true;
        if (syscall(SYS_tgkill, getpid(), thread, SIGUSR2) != 0)
            return false;
        return WaitUntil([] { return s_holding.load(); });
    }
    void Release() {
        s_hold = false;
        WaitUntil([] { return !s_holding.load(); });
    }

private:
    static pid_t DiskThread() {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            const auto name = ReadBytes(task.path().string() + "/comm");
            if (name && name->rfind("torrent disk", 0) == 0)
                return static_cast<pid_t>(std::stoi(task.path().filename().string()));
        }
        return 0;
    }

    static inline std::atomic<bool> s_hold{false};
    static inline std::atomic<bool> s_holding{false};
    struct sigaction m_previous {};
};

TEST(TorrentDiskIoRemovedFile, AnArchiveRemovedWhileItsCheckWasPausedIsFetchedAgain) {
    ScratchFolder folder;
    const ArchiveSeeder seeder(folder);
    ASSERT_TRUE(seeder.ready);
    const std::string local = SavePath(folder, "ours");
    std::filesystem::copy_file(seeder.root + "/a.pak", local + "/a.pak");

    // The session pauses a tenth into the check, as the end of a batch or the
    // worker's pause does; the archive goes meanwhile and a later batch
    // resumes the session.
    auto hooks = std::make_shared<DiskHooks>();
    const auto ours = MakeSession(HookedDiskIo(MakeTorrentDiskIo, hooks));
    // The disk thread is stopped where it is, with hashes still to do, until
    // the archive is gone: hashes already asked for cannot end the check first.
    // One hash at a time, so that the check is not done before it pauses.
    DiskThreadHold hold;
    lt::settings_pack oneAtATime;
    oneAtATime.set_int(lt::settings_pack::checking_mem_usage, 1);
    ours->apply_settings(oneAtATime);
    std::atomic<bool> paused{false};
    const int pauseAt = seeder.info->num_pieces() / 10;
    hooks->afterHash = [&](int n) {
        if (n == pauseAt) {
            ours->pause();
            paused = hold.Hold();
        }
    };
    const lt::torrent_handle torrent = Add(*ours, seeder.info, local);
    ASSERT_TRUE(WaitUntil([&] { return paused.load(); }));
    const bool gone = std::filesystem::remove(local + "/a.pak");
    hold.Release();
    ASSERT_TRUE(gone);
    ASSERT_FALSE(torrent.status().is_seeding);
    ours->resume();

    // The pieces checked before it went are gone with it: the check fails,
    // and the batch with it.
    ASSERT_TRUE(WaitUntilChecked(torrent));
    const lt::torrent_status checked = torrent.status();
    EXPECT_FALSE(checked.is_seeding) << "the check passed an archive that is gone";
    EXPECT_EQ(checked.errc, lt::error_code(ESTALE, lt::system_category()))
        << checked.errc.message();
    EXPECT_EQ(checked.error_file, lt::file_index_t{0});

    // A later batch checks it afresh and fetches it whole.
    torrent.force_recheck();
    torrent.resume();
    ASSERT_TRUE(WaitUntilChecked(torrent));
    ASSERT_NO_FATAL_FAILURE(FetchFrom(torrent, *seeder.session));
    const auto want = ReadBytes(seeder.root + "/a.pak");
    const auto got = ReadBytes(local + "/a.pak");
    ASSERT_TRUE(got.has_value()) << "the archive is reported finished but is not on disk";
    EXPECT_TRUE(*got == *want) << "the archive fetched again differs";
}

TEST(TorrentDiskIoRemovedFile, AnArchiveRemovedDuringItsDownloadEndsItWithAnError) {
    ScratchFolder folder;
    const ArchiveSeeder seeder(folder);
    ASSERT_TRUE(seeder.ready);
    const std::string local = SavePath(folder, "ours");
    const std::string archive = local + "/a.pak";

    // A quarter of the blocks in, the archive goes: a player's cleanup, a
    // virus scanner.
    auto hooks = std::make_shared<DiskHooks>();
    const int quarter = static_cast<int>(kArchiveSize / lt::default_block_size / 4);
    std::atomic<bool> removed{false};
    hooks->beforeWrite = [&](int n) {
        if (n == quarter)
            removed = std::filesystem::remove(archive);
    };
    const auto ours = MakeSession(HookedDiskIo(MakeTorrentDiskIo, hooks));
    const lt::torrent_handle torrent = Add(*ours, seeder.info, local);
    torrent.connect_peer(Endpoint(*seeder.session));
    lt::torrent_status status;
    ASSERT_TRUE(WaitToSeed(torrent, &status)) << "stalled at " << status.total_wanted_done;
    ASSERT_TRUE(removed.load());
    EXPECT_FALSE(status.is_seeding && !std::filesystem::exists(archive))
        << "the archive is reported finished but is not on disk";
    EXPECT_EQ(status.errc, lt::error_code(ESTALE, lt::system_category())) << status.errc.message();
    EXPECT_EQ(status.error_file, lt::file_index_t{0});
}

struct QueueCase {
    const char* name;
    int maxQueuedDiskBytes;
    // The queue fills within the archive, so the peer is told to wait.
    bool peerWaits;
};

class TorrentDiskIoQueueTest : public ::testing::TestWithParam<QueueCase> {};

// With the disk held, blocks pile up in the write queue: the peer is told to
// wait once it holds the setting's bytes, and the session's own thread goes
// on answering all along, whatever the setting.
TEST_P(TorrentDiskIoQueueTest, AHeldDiskSlowsThePeerAndNeverTheSession) {
    const QueueCase& c = GetParam();
    ScratchFolder folder;
    const ArchiveSeeder seeder(folder, 10 << 20, 256 * 1024);
    ASSERT_TRUE(seeder.ready);
    const auto ours = MakeSession(DiskBackEnd::Ours, c.maxQueuedDiskBytes);
    const std::string local = SavePath(folder, "ours");
    const lt::torrent_handle torrent = Add(*ours, seeder.info, local);
    ASSERT_TRUE(
        WaitUntil([&] { return torrent.status().state == lt::torrent_status::downloading; }));

    DiskThreadHold hold;
    ASSERT_TRUE(hold.Hold());
    // The disk answers again once the peer waits or the whole archive has
    // come in; or, should the session's thread be stuck, after a while.
    std::mutex mutex;
    std::condition_variable seenEnough;
    bool enough = false;
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::unique_lock<std::mutex> lock(mutex);
        seenEnough.wait_for(lock, std::chrono::seconds(20), [&] { return enough; });
        hold.Release();
        released = true;
    });
    torrent.connect_peer(Endpoint(*seeder.session));
    // Every call into the session is answered by its thread meanwhile.
    std::chrono::steady_clock::duration longestCall{};
    bool peerWaited = false;
    while (!released) {
        const auto before = std::chrono::steady_clock::now();
        std::vector<lt::peer_info> peers;
        torrent.get_peer_info(peers);
        const std::int64_t received = torrent.status().total_payload_download;
        longestCall = std::max(longestCall, std::chrono::steady_clock::now() - before);
        for (const lt::peer_info& peer : peers)
            peerWaited = peerWaited || (peer.read_state & lt::peer_info::bw_disk);
        if (peerWaited || received >= seeder.info->total_size()) {
            const std::lock_guard<std::mutex> lock(mutex);
            enough = true;
            seenEnough.notify_one();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    releaser.join();
    EXPECT_LT(longestCall, std::chrono::seconds(1)) << "the session's thread waited for the disk";
    EXPECT_EQ(peerWaited, c.peerWaits);

    lt::torrent_status status;
    ASSERT_TRUE(WaitToSeed(torrent, &status)) << "stalled at " << status.total_wanted_done;
    ASSERT_FALSE(status.errc) << status.errc.message();
    EXPECT_TRUE(ReadBytes(local + "/a.pak") == ReadBytes(seeder.root + "/a.pak"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TorrentDiskIoQueueTest,
    ::testing::Values(QueueCase{"OneByte", 1, true},
                      QueueCase{"TheBatchsSevenMebibytes", 7 << 20, true},
                      QueueCase{"TheLargestInt", std::numeric_limits<int>::max(), false}),
    [](const ::testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

// Waits for the first file error of `session`; false when none came in time.
bool WaitForFileError(lt::session& session, lt::storage_error* error) {
    return WaitUntil([&] {
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (const lt::alert* alert : alerts) {
            if (const auto* fileError = lt::alert_cast<lt::file_error_alert>(alert)) {
                error->ec = fileError->error;
                error->operation = fileError->op;
                return true;
            }
        }
        return false;
    });
}

TEST(TorrentDiskIoErrors, AFolderThatCannotBeMadeIsNamedWithItsReason) {
    ScratchFolder folder;
    const std::string seeded = SavePath(folder, "seeder");
    WriteGame(seeded);
    const auto info = MakeTorrent(seeded, lt::create_torrent::v1_only);
    const auto seeder = MakeSession(DiskBackEnd::Libtorrents);
    lt::torrent_status status;
    ASSERT_TRUE(WaitToSeed(Add(*seeder, info, seeded), &status) && !status.errc);

    // The game's folders go where nothing may be made.
    const std::string readOnly = SavePath(folder, "ours");
    const PrivateTmpfs disk(readOnly, 1 << 20, true);
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const auto ours = MakeSession(DiskBackEnd::Ours);
    const lt::torrent_handle torrent = Add(*ours, info, readOnly);
    torrent.connect_peer(Endpoint(*seeder));
    lt::storage_error error;
    ASSERT_TRUE(WaitForFileError(*ours, &error));
    EXPECT_EQ(error.operation, lt::operation_t::mkdir) << lt::operation_name(error.operation);
    EXPECT_EQ(error.ec, lt::error_code(EROFS, lt::system_category())) << error.ec.message();
}

TEST(TorrentDiskIoErrors, AFullDiskIsNamedAsSuch) {
    ScratchFolder folder;
    const ArchiveSeeder seeder(folder);
    ASSERT_TRUE(seeder.ready);
    const std::string local = SavePath(folder, "ours");
    const PrivateTmpfs disk(local, 1 << 20, false);
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();

    const auto ours = MakeSession(DiskBackEnd::Ours);
    const lt::torrent_handle torrent = Add(*ours, seeder.info, local);
    torrent.connect_peer(Endpoint(*seeder.session));
    ASSERT_TRUE(WaitUntil([&] {
        const lt::torrent_status status = torrent.status();
        return status.errc || (status.flags & lt::torrent_flags::upload_mode);
    }));
    // Every job given so far has had its answer once the files are released.
    torrent.flush_cache();
    std::vector<lt::storage_error> errors;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<lt::alert*> alerts;
        ours->pop_alerts(&alerts);
        bool flushed = false;
        for (const lt::alert* alert : alerts) {
            if (const auto* fileError = lt::alert_cast<lt::file_error_alert>(alert)) {
                lt::storage_error error;
                error.ec = fileError->error;
                error.operation = fileError->op;
                errors.push_back(error);
            }
            flushed = flushed || lt::alert_cast<lt::cache_flushed_alert>(alert) != nullptr;
        }
        return flushed;
    }));
    const lt::error_code noSpace(ENOSPC, lt::system_category());
    ASSERT_FALSE(errors.empty());
    for (const lt::storage_error& error : errors)
        EXPECT_EQ(error.ec, noSpace)
            << error.ec.message() << " in " << lt::operation_name(error.operation);
    const lt::torrent_status status = torrent.status();
    EXPECT_TRUE(!status.errc || status.errc == noSpace) << status.errc.message();
}

// The piece hashed after one of its writes failed for want of space.
TEST(TorrentDiskFilesTest, APieceWithAFailedWriteIsNotReadForItsHash) {
    ScratchFolder folder;
    const std::string small = SavePath(folder, "small");
    const PrivateTmpfs disk(small, 64 * 1024, false);
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();

    lt::file_storage storage;
    storage.add_file("a.pak", 1 << 20);
    storage.set_piece_length(4 * lt::default_block_size);
    storage.set_num_pieces(static_cast<int>((storage.total_size() + storage.piece_length() - 1) /
                                            storage.piece_length()));
    TorrentDiskFiles files(storage, small, {});
    const std::string block = PatternBytes(lt::default_block_size, 3);
    lt::storage_error error;
    lt::piece_index_t piece{0};
    int offset = 0;
    for (; !error && piece < storage.end_piece(); ++piece) {
        for (offset = 0; offset < storage.piece_length(); offset += lt::default_block_size) {
            files.Write(piece, offset, block, error);
            if (error)
                break;
        }
        if (error)
            break;
    }
    ASSERT_TRUE(error) << "the small disk took the whole file";
    ASSERT_EQ(error.ec, lt::error_code(ENOSPC, lt::system_category()));

    std::vector<char> scratch(1 << 20);
    lt::storage_error hashError;
    files.HashPiece(piece, scratch, hashError);
    EXPECT_EQ(hashError.ec, lt::error_code(ENOSPC, lt::system_category()))
        << hashError.ec.message();
    EXPECT_EQ(hashError.operation, lt::operation_t::file_write);

    // Fetched again from its start, the piece is hashed as it lies on disk.
    files.ClearPiece(piece);
    hashError = {};
    files.HashPiece(piece, scratch, hashError);
    EXPECT_NE(hashError.operation, lt::operation_t::file_write);
}

} // namespace
