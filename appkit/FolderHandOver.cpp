/*
 * Picks how a program started without the launch token hands over to the mini downloader. It tries
 * three ways in order: the writer it was given, then the mini downloader already in the folder,
 * then a newly opened folder writer. The new writer is opened only when the file is missing and
 * the check says root alone can write the folder.
 */
#include "appkit/FolderHandOver.h"

#include "appkit/AppkitLog.h"
#include "worker/WriterConnection.h"

#include <QFileInfo>

namespace appkit {

FolderHandOver HandOverInFolder(const QDir& folder, const QStringList& arguments,
                                const std::shared_ptr<writer::WriterConnection>& writer,
                                const char* job) {
    FolderHandOver handOver;
    // A writer that was passed in is used first, so no further password prompt is needed.
    if (writer) {
        handOver.result = HandOverToMiniDownloader(folder, arguments, *writer);
        return handOver;
    }
    // A mini downloader in place starts as the player's and opens its own
    // writer if it needs one.
    if (QFileInfo(folder.absoluteFilePath(QString::fromLatin1(kMiniDownloaderFile))).isFile()) {
        handOver.result = HandOverToMiniDownloader(folder, arguments);
        return handOver;
    }
    WriterStep opened = OpenWriterIfNeeded(folder.absolutePath(), job);
    // An ending step means no writer could be had, so nothing is started and the step is returned
    // for its box.
    if (opened.step.Ends()) {
        handOver.step = opened.step;
        return handOver;
    }
    if (opened.writer) {
        qCInfo(lcAppkit) << "the mini downloader is missing: the folder writer fetches it";
        handOver.result = HandOverToMiniDownloader(folder, arguments, *opened.writer);
        return handOver;
    }
    // A null writer here means the player can write the folder, so the fetch goes to the
    // information server directly.
    handOver.result = HandOverToMiniDownloader(folder, arguments);
    return handOver;
}

} // namespace appkit
