#pragma once

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>

#include <memory>

namespace libtorrent {
struct counters;
struct settings_interface;
} // namespace libtorrent

// The session's disk back end: archives are written, read back and hashed
// with plain file calls on a thread of the back end's own, so the network
// thread never waits on the disk and no archive is mapped into memory.
std::unique_ptr<lt::disk_interface> MakeTorrentDiskIo(lt::io_context& ioc,
                                                      const lt::settings_interface& settings,
                                                      lt::counters& counters);
