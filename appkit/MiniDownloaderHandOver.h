#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace appkit {

// The file name of the mini downloader in the program folder, and the name
// the information server serves it under.
inline constexpr char kMiniDownloaderFile[] = "tavro2.exe";
inline constexpr char kMiniDownloaderServerFile[] = "tavro2.exe_";
inline constexpr char kLauncherFileList[] = "minilauncher.lst";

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

// Fetches "tavro2.exe_" from the information server into `folder` as
// "tavro2.exe": it is stored under a temporary name, checked against the
// CRC-32 that the server's "minilauncher.lst" lists for "tavro2.exe", made
// executable and renamed into place. Returns the error text, empty on
// success; on failure nothing is left behind and an existing "tavro2.exe" is
// untouched. Blocks the calling thread until done (no event loop runs).
QString FetchMiniDownloader(const QDir& folder, const QString& infoServerUrl);

} // namespace appkit
