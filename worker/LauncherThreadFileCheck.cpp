/*
 * Runs the file check by building a FileCheckStep over the two folders and handing it both lists.
 */
#include "worker/LauncherThread.h"

#include "worker/FileCheckStep.h"

bool LauncherThread::RunFileCheck(const QString& baseFolder, const QString& gameFolder,
                                  lists::ChkFileQueue& files, lists::ChkPakMap& paks) {
    FileCheckStep step(*this, baseFolder, gameFolder);
    return step.Run(files, paks);
}
