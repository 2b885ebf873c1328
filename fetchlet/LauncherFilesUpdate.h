#pragma once

#include "fetchlet/DownloadItem.h"
#include "fetchlet/FilesUpdate.h"
#include "fetchlet/FilesUpdateObserver.h"

#include "transfer/MiniHTTPDownloader.h"

#include <deque>
#include <memory>
#include <string>

namespace fetchlet {

// Brings the launcher's files in a folder up to date: fetches
// "minilauncher.lst" from the information server, compares the CRC-32 of
// every listed file, downloads what differs beside its place, checks it,
// makes programs executable and puts it in place. It runs in the calling
// thread, one step per Poll(), and tells its observer the status, the
// progress, and its end (done or the error). Without toolkit: the mini
// downloader's window and the folder writer both drive it.
class LauncherFilesUpdate final : public FilesUpdate {
public:
    // `baseUrl` ends with "/"; `observer` outlives the update.
    LauncherFilesUpdate(std::string baseFolder, std::string baseUrl, FilesUpdateObserver& observer);
    // Stops a running download, waits for its thread and removes its
    // temporary file.
    ~LauncherFilesUpdate() override;
    LauncherFilesUpdate(const LauncherFilesUpdate&) = delete;
    LauncherFilesUpdate& operator=(const LauncherFilesUpdate&) = delete;

    // Removes what a killed copy left under temporary names: those of the
    // list, and of the files that the list in place names. Only when no other
    // copy runs, for they may be another copy's downloads.
    void RemoveStaleDownloads() override;

    // Starts with the list's download.
    void Start() override;
    // Moves the update on: reads the running download and, when it ended,
    // takes the next step.
    void Poll() override;
    // True from Start() until the observer was told the end.
    bool Running() const override { return running_; }

    const std::string& ListPath() const { return listPath_; }

private:
    void StartNextDownload();
    bool ParseList();
    bool FinishDownload();
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Finish();
    void SetStatus(const std::string& text);
    void SetProgress(float value);
    void SetFileProgress(float value);
    void RemoveTemporaryFile();

    std::string baseFolder_;
    std::string baseUrl_;
    std::string listPath_;
    FilesUpdateObserver& observer_;
    std::unique_ptr<mini::HTTPDownloader> downloader_;
    std::deque<DownloadItem> queue_;
    DownloadItem current_;      // the item being downloaded
    std::string temporaryPath_; // where it is downloaded to; empty when none
    bool running_ = false;
    bool downloading_ = false;
    bool listRead_ = false;
    std::string status_;
    float progress_ = -1; // nothing told yet
};

} // namespace fetchlet
