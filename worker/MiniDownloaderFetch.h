#pragma once

#include <QDir>
#include <QString>

// The file name of the mini downloader in the program folder, and the name
// the information server serves it under.
inline constexpr char kMiniDownloaderFile[] = "tavro2.exe";
inline constexpr char kMiniDownloaderServerFile[] = "tavro2.exe_";
inline constexpr char kLauncherFileList[] = "minilauncher.lst";

// Fetches "tavro2.exe_" from the information server into `folder` as
// "tavro2.exe": it is stored under a temporary name, checked against the
// CRC-32 that the server's "minilauncher.lst" lists for "tavro2.exe", made
// executable and renamed into place. Returns the error text, empty on
// success; on failure nothing is left behind and an existing "tavro2.exe" is
// untouched. Blocks the calling thread until done (no event loop runs).
// QtCore only: the launcher's hand-over and the folder writer both fetch.
QString FetchMiniDownloader(const QDir& folder, const QString& infoServerUrl);
