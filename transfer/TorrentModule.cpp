/*
 * Resolves the BitTorrent module's entry through platform::ProgramModuleEntry once per process and
 * keeps the outcome, error text included, in a function-local static. The entry is also published
 * in an atomic, so ReleaseSession can reach it without ever starting a load.
 */
#include "transfer/TorrentModule.h"

#include "platform/ProgramModule.h"
#include "transfer/TorrentModuleEntry.h"

#include <atomic>

namespace {

struct Loaded {
    const TorrentModuleEntry* entry = nullptr;
    QString error;
};

// Set once the module's entry is known, for ReleaseSession, which must not
// load the module.
std::atomic<const TorrentModuleEntry*> g_entry{nullptr};

Loaded LoadOnce() {
    Loaded loaded;
    using EntryFunction = const TorrentModuleEntry* (*)();
    const auto function = reinterpret_cast<EntryFunction>(platform::ProgramModuleEntry(
        TorrentModule::Path(), kTorrentModuleEntryName, &loaded.error));
    if (function != nullptr) {
        loaded.entry = function();
        g_entry.store(loaded.entry);
    }
    return loaded;
}

} // namespace

QString TorrentModule::Path() {
#ifdef TAVRO_TORRENT_MODULE_BUILT
    return platform::ProgramModulePath(kFileName, TAVRO_TORRENT_MODULE_BUILT);
#else
    return platform::ProgramModulePath(kFileName, nullptr);
#endif
}

const TorrentModuleEntry* TorrentModule::Load(QString* why) {
    // A failed load is kept too: every later call returns null with the same reason and never
    // tries again.
    static const Loaded loaded = LoadOnce();
    if (loaded.entry == nullptr && why != nullptr)
        *why = loaded.error;
    return loaded.entry;
}

void TorrentModule::ReleaseSession() {
    if (const TorrentModuleEntry* entry = g_entry.load())
        entry->releaseSession();
}
