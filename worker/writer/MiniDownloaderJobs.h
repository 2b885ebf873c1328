#pragma once

#include <string>

class WriterEventSender;

namespace writer {
class WriterCommandReader;
}

// The mini downloader's jobs in the folder writer, on the writer's own
// folder: the update of the launcher's files (LauncherFilesUpdate) and the
// fetch of the mini downloader itself. Each tells its course and its end as
// FilesStatus, FilesProgress, FilesError and FilesDone.
class MiniDownloaderJobs {
public:
    MiniDownloaderJobs(int inputFd, writer::WriterCommandReader& reader, std::string folder,
                       WriterEventSender& sender);

    // Brings the launcher's files up to date, removing what killed copies
    // left first when `removeStale`. The player's input is watched meanwhile:
    // Abort stops the update (FilesError follows), other commands wait for
    // its end and are refused; when the input ends, the update stops (its
    // download's temporary removed) and the answer is false, with why in
    // `end`.
    bool UpdateLauncherFiles(bool removeStale, std::string& end);
    // Fetches "tavro2.exe" (FetchMiniDownloader) into the folder.
    void FetchMiniDownloader();

private:
    const int m_inputFd;
    writer::WriterCommandReader& m_reader;
    const std::string m_folder;
    WriterEventSender& m_sender;
};
