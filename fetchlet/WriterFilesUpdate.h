#pragma once

#include "fetchlet/FilesUpdate.h"
#include "fetchlet/FilesUpdateObserver.h"

#include <memory>

namespace writer {
class WriterConnection;
}

namespace fetchlet {

// The update of the launcher's files done by the folder writer, which alone
// may write the game folder: UpdateLauncherFiles goes to it, and its
// FilesStatus, FilesProgress, FilesError and FilesDone come back to the
// observer. A writer that ends, or sends anything else, ends the update with
// an error.
class WriterFilesUpdate final : public FilesUpdate {
public:
    WriterFilesUpdate(std::shared_ptr<writer::WriterConnection> writer,
                      FilesUpdateObserver& observer);

    void RemoveStaleDownloads() override { removeStale_ = true; }
    void Start() override;
    // Takes every frame the writer has sent so far.
    void Poll() override;
    bool Running() const override { return running_; }

private:
    void Fail(const std::string& reason);

    std::shared_ptr<writer::WriterConnection> writer_;
    FilesUpdateObserver& observer_;
    bool removeStale_ = false;
    bool running_ = false;
};

} // namespace fetchlet
