/*
 * Loads the torrent module and hands it the batch. When loading fails, the module's reason is
 * written as an error line and the result is false.
 */
#include "transfer/TorrentBatch.h"

#include "transfer/TorrentModule.h"
#include "transfer/TorrentModuleEntry.h"

bool TorrentBatch::Run(const QList<QString>& torrentFiles, const QString& saveFolder,
                       qint64* runningTotal) {
    QString why;
    const TorrentModuleEntry* module = TorrentModule::Load(&why);
    if (module == nullptr) {
        m_observer.WriteErrorLine(QStringLiteral("[trt err] - %1").arg(why));
        return false;
    }
    return module->runBatch(m_observer, m_reach, torrentFiles, saveFolder, runningTotal);
}
