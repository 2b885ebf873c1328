/*
 * Passes report-sender starts and install-folder records to the player's program as frames.
 */
#include "worker/writer/WriterHost.h"

#include "worker/writer/WriterEventSender.h"

void WriterHost::StartReportSender(const QString& argument) {
    m_sender.SendStartReportSender(argument);
}

// exchange clears the mark, so only the first call after SetFirstRun(true) sees true.
bool WriterHost::TakeFirstRunFlag() {
    return m_firstRun.exchange(false);
}

void WriterHost::RecordInstallFolder(const QString& path) {
    m_sender.SendRecordInstallFolder(path);
}
