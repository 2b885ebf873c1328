#pragma once

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/session_params.hpp>

#include <atomic>
#include <functional>
#include <memory>

namespace testing_support {

// What a test does at set points of a session's disk jobs, on the session's
// network thread. Set before the session gets its first torrent.
struct DiskHooks {
    // After the handler of the n-th hash (from 1) has run.
    std::function<void(int n)> afterHash;
    // Before the n-th write (from 1) is handed on.
    std::function<void(int n)> beforeWrite;
    std::atomic<int> hashes{0};
    std::atomic<int> writes{0};
};

// A disk back end made by `inner` whose jobs go through `hooks`.
lt::disk_io_constructor_type HookedDiskIo(lt::disk_io_constructor_type inner,
                                          std::shared_ptr<DiskHooks> hooks);

} // namespace testing_support
