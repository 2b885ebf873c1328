#pragma once

#include "worker/WorkerHost.h"

#include <atomic>

class WriterEventSender;

// The worker's host in the folder writer: root starts no program and writes
// no settings, so the report sender's start and the install folder's record
// go to the player's program, and the first-run mark is the one the player's
// program took and sent with the run's Begin.
class WriterHost final : public WorkerHost {
public:
    explicit WriterHost(WriterEventSender& sender) : m_sender(sender) {}

    void SetFirstRun(bool firstRun) { m_firstRun = firstRun; }

    void StartReportSender(const QString& argument) override;
    bool TakeFirstRunFlag() override;
    void RecordInstallFolder(const QString& path) override;

private:
    WriterEventSender& m_sender;
    std::atomic<bool> m_firstRun = false;
};
