#pragma once

namespace fetchlet {

// An update of the launcher's files as the dialog drives it: in this process
// (LauncherFilesUpdate) or in the folder writer (WriterFilesUpdate). It tells
// its observer the status, the progress and its end.
class FilesUpdate {
public:
    virtual ~FilesUpdate() = default;
    // Removes what killed copies left under temporary names; only when no
    // other copy runs.
    virtual void RemoveStaleDownloads() = 0;
    virtual void Start() = 0;
    // Moves the update on without blocking.
    virtual void Poll() = 0;
    // True from Start() until the observer was told the end.
    virtual bool Running() const = 0;
};

} // namespace fetchlet
