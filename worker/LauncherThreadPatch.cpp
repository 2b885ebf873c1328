/*
 * Runs one patch step by building a PatchStep over the archives and the game folder, with full
 * passed to it, and handing it both lists and the byte total.
 */
#include "worker/LauncherThread.h"

#include "worker/PatchStep.h"

bool LauncherThread::RunPatch(const QStringList& archives, const QString& gameFolder,
                              lists::UpdateFileQueue& files, lists::PakPatchMap& paks,
                              qint64* totalBytes, bool full) {
    PatchStep step(*this, archives, gameFolder, full);
    return step.Run(files, paks, totalBytes);
}
