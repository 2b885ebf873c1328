#include "appkit/MiniDownloaderHandOver.h"

#include "appkit/AppkitLog.h"
#include "platform/DetachedProcess.h"
#include "worker/InfoServer.h"

namespace appkit {

namespace {

bool Start(const QDir& folder, const QStringList& arguments, QString* error = nullptr) {
    return platform::StartDetached(
        folder.absoluteFilePath(QString::fromLatin1(kMiniDownloaderFile)), arguments,
        folder.absolutePath(), nullptr, error);
}

} // namespace

HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments,
                                        const QString& infoServerUrl) {
    if (Start(folder, arguments))
        return {HandOverResult::Started, {}};
    qCInfo(lcAppkit) << "fetching the mini downloader from" << infoServerUrl;
    if (QString error = FetchMiniDownloader(folder, infoServerUrl); !error.isEmpty()) {
        qCWarning(lcAppkit) << "cannot fetch the mini downloader:" << error;
        return {HandOverResult::FetchFailed, error};
    }
    QString error;
    if (Start(folder, arguments, &error))
        return {HandOverResult::FetchedStarted, {}};
    qCWarning(lcAppkit) << "the fetched mini downloader does not start:" << error;
    return {HandOverResult::FetchedNotStarted, error};
}

HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments) {
    return HandOverToMiniDownloader(folder, arguments, InformationServerUrl());
}

} // namespace appkit
