#pragma once

#include "worker/MiniDownloaderFetch.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace writer {
class WriterConnection;
}

namespace appkit {

using ::kMiniDownloaderFile;

struct HandOverResult {
    enum Outcome {
        Started,           // the mini downloader in the folder started
        FetchedStarted,    // it was fetched, verified and started
        FetchedNotStarted, // it was fetched and verified, but did not start
        FetchFailed,       // it could not be fetched or verified; nothing was started
    };
    Outcome outcome = FetchFailed;
    // FetchFailed: why, for the informative text of the box;
    // FetchedNotStarted: the system's reason for the failed start.
    QString errorText;
};

// Hands over to the mini downloader: starts "tavro2.exe" from `folder`
// detached with `arguments` (an argument vector; the program by its absolute
// path). When it cannot be started, fetches it first (FetchMiniDownloader)
// and starts it once fetched.
HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments,
                                        const QString& infoServerUrl);
// The same with the build's information server (TAVRO_INFO_SERVER_URL).
HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments);
// The hand-over in a folder that only root may write: the folder writer
// fetches the mini downloader (with its own information server), and the
// mini downloader, started as we run, gets the writer passed on, so that it
// asks no password again. The writer is this program's no more once the
// mini downloader started.
HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments,
                                        writer::WriterConnection& writer);

// Starts "tavro2.exe" of `folder` as we run, detached, with `arguments`. With
// `writer`, its channels are passed on to it (TAVRO_WRITER_FDS), so that it
// asks no password again, and the writer is ours no more once it started.
// False, with the system's reason in `error`, when it does not start.
bool StartMiniDownloader(const QDir& folder, const QStringList& arguments,
                         writer::WriterConnection* writer, QString* error = nullptr);

// Has the folder writer fetch the mini downloader into its folder
// (FetchMiniDownloader); the error text, empty on success.
QString FetchMiniDownloaderThrough(writer::WriterConnection& writer);

} // namespace appkit
