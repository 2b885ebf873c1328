#pragma once

#include "worker/LauncherThread.h"

#include <functional>

// A worker whose run is a script of torrent batches, standing in for the
// patch run.
class BatchWorker : public LauncherThread {
public:
    using LauncherThread::LauncherThread;
    std::function<void(BatchWorker&)> script;

protected:
    void run() override {
        if (script)
            script(*this);
    }
};
