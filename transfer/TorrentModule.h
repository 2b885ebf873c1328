#pragma once

#include <QString>

struct TorrentModuleEntry;

// BitTorrent lives in a module of its own, "ovtorrent.so" beside the
// program: linked into the program, libtorrent with OpenSSL and Boost would be
// loaded and relocated before the program's first line runs, and its window
// would come later. The module is loaded with the first torrent batch and
// stays loaded.
class TorrentModule {
public:
    static constexpr char kFileName[] = "ovtorrent.so";

    // The module's path: beside the program; in test and demo builds, where
    // the build put it when there is none beside the program.
    static QString Path();

    // The module's entry, loading the module on the first call; null when it
    // cannot be loaded. `why` gets the reason then.
    static const TorrentModuleEntry* Load(QString* why);

    // Ends the process-wide session (ReleaseTorrentSession) when the module
    // is loaded; without it there is no session to end.
    static void ReleaseSession();
};
