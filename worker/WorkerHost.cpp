/*
 * Performs the default host actions in this process: starting the report sender detached, and
 * keeping the first-run mark and the install folder in the platform registry.
 */
#include "worker/WorkerHost.h"

#include "platform/DetachedProcess.h"
#include "platform/Registry.h"

void WorkerHost::StartReportSender(const QString& argument) {
    platform::StartDetached(QStringLiteral("./ovtools/OVRapsend.exe"), {argument});
}

bool WorkerHost::TakeFirstRunFlag() {
    platform::Registry registry;
    if (!registry.flag(QStringLiteral("counting_firstrun")))
        return false;
    // The mark is removed and synced right away, so a second call returns false.
    registry.remove(QStringLiteral("counting_firstrun"));
    registry.sync();
    return true;
}

void WorkerHost::RecordInstallFolder(const QString& path) {
    platform::Registry registry;
    registry.setValue(QStringLiteral("KorInstallPath"), path);
    // Syncing writes the value out immediately rather than when the registry object goes away.
    registry.sync();
}
