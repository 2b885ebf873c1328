#include "transfer/TorrentModule.h"

#include "platform/ProgramPath.h"
#include "transfer/TorrentModuleEntry.h"

#include <QFileInfo>
#include <QLibrary>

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
    const QString path = TorrentModule::Path();
    QLibrary library(path);
    if (!library.load())
        return {
            nullptr,
            QStringLiteral("the module %1 cannot be loaded: %2").arg(path, library.errorString())};
    using EntryFunction = const TorrentModuleEntry* (*)();
    const auto function = reinterpret_cast<EntryFunction>(library.resolve(kTorrentModuleEntryName));
    if (function == nullptr)
        return {nullptr, QStringLiteral("the module %1 has no entry %2")
                             .arg(path, QLatin1String(kTorrentModuleEntryName))};
    // The library stays loaded: QLibrary unloads only when asked to.
    const TorrentModuleEntry* entry = function();
    g_entry.store(entry);
    return {entry, QString()};
}

} // namespace

QString TorrentModule::Path() {
    const QString beside = platform::ProgramFolder() + QLatin1Char('/') + QLatin1String(kFileName);
#ifdef TAVRO_TORRENT_MODULE_BUILT
    if (!QFileInfo::exists(beside))
        return QStringLiteral(TAVRO_TORRENT_MODULE_BUILT);
#endif
    return beside;
}

const TorrentModuleEntry* TorrentModule::Load(QString* why) {
    static const Loaded loaded = LoadOnce();
    if (loaded.entry == nullptr && why != nullptr)
        *why = loaded.error;
    return loaded.entry;
}

void TorrentModule::ReleaseSession() {
    if (const TorrentModuleEntry* entry = g_entry.load())
        entry->releaseSession();
}
