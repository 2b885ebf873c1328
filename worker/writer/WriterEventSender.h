#pragma once

#include "worker/WriterMessage.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

class LauncherThread;

// The folder writer's side of its events: each signal of its worker, and
// what the writer itself tells, goes to the player's program as one frame on
// the writer's standard output. Safe from any thread: the worker's signals
// are taken directly on the worker's thread.
class WriterEventSender : public QObject {
    Q_OBJECT

public:
    explicit WriterEventSender(int fd);

    // Connects every signal of `worker` to its frame.
    void Follow(LauncherThread& worker);

    void SendReady();
    void SendRefused(const QString& reason);
    void SendRunEnded();
    void SendStartReportSender(const QString& argument);
    void SendRecordInstallFolder(const QString& path);
    void SendLauncherDirRemoved();
    // A frame built elsewhere (the mini downloader's jobs).
    void SendFrame(const std::vector<std::uint8_t>& frame) { Send(frame); }

private:
    void Send(const std::vector<std::uint8_t>& frame);
    void SendText(writer::Message type, const QString& text);
    void SendCount(writer::Message type, int count, int max);

    const int m_fd;
    std::mutex m_mutex;
    bool m_failed = false;
};
