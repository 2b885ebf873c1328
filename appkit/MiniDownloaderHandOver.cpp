#include "appkit/MiniDownloaderHandOver.h"

#include "appkit/AppkitLog.h"
#include "platform/DetachedProcess.h"
#include "platform/ProcessStart.h"
#include "worker/InfoServer.h"
#include "worker/InheritedWriter.h"
#include "worker/WriterCommand.h"
#include "worker/WriterConnection.h"
#include "worker/WriterFields.h"

#include <QFile>

namespace appkit {

namespace {

bool Start(const QDir& folder, const QStringList& arguments, QString* error = nullptr) {
    return platform::StartDetached(
        folder.absoluteFilePath(QString::fromLatin1(kMiniDownloaderFile)), arguments,
        folder.absolutePath(), nullptr, error);
}

// Starts the mini downloader with the writer's channels passed on.
bool StartPassing(const QDir& folder, const QStringList& arguments,
                  writer::WriterConnection& writer, QString* error = nullptr) {
    std::vector<std::string> values;
    for (const QString& argument : arguments)
        values.push_back(argument.toStdString());
    std::string reason;
    const std::string path =
        QFile::encodeName(folder.absoluteFilePath(QString::fromLatin1(kMiniDownloaderFile)))
            .toStdString();
    const bool started = platform::StartDetachedProgramPassing(
        path, values, QFile::encodeName(folder.absolutePath()).toStdString(),
        {writer.ReadFd(), writer.WriteFd()}, {writer::WriterFdsVariable(writer)}, nullptr, &reason);
    if (!started && error)
        *error = QString::fromLocal8Bit(reason);
    return started;
}

} // namespace

QString FetchMiniDownloaderThrough(writer::WriterConnection& writer) {
    writer::WriterCommand command;
    command.type = writer::Message::FetchMiniDownloader;
    if (!writer.Send(command.Frame()))
        return QStringLiteral("the folder writer has gone");
    for (;;) {
        const writer::ReceivedFrame frame = writer.Receive();
        if (!frame.ok())
            return QStringLiteral("the folder writer has ended: %1")
                .arg(QString::fromStdString(frame.reason));
        writer::WriterFields fields(frame.fields);
        switch (frame.type) {
        case writer::Message::FilesStatus:
        case writer::Message::FilesProgress:
            continue;
        case writer::Message::FilesDone:
            if (fields.AtEnd())
                return {};
            break;
        case writer::Message::FilesError: {
            std::uint8_t kind = 0;
            std::string text;
            if (fields.U8(kind) && fields.String(text) && fields.AtEnd())
                return QString::fromStdString(text);
            break;
        }
        default:
            break;
        }
        return QStringLiteral("the folder writer sent a message of type %1 during the fetch")
            .arg(static_cast<int>(frame.type));
    }
}

HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments,
                                        writer::WriterConnection& writer) {
    if (StartPassing(folder, arguments, writer)) {
        writer.PassedOn();
        return {HandOverResult::Started, {}};
    }
    qCInfo(lcAppkit) << "the folder writer fetches the mini downloader";
    if (QString error = FetchMiniDownloaderThrough(writer); !error.isEmpty()) {
        qCWarning(lcAppkit) << "cannot fetch the mini downloader:" << error;
        return {HandOverResult::FetchFailed, error};
    }
    QString error;
    if (StartPassing(folder, arguments, writer, &error)) {
        writer.PassedOn();
        return {HandOverResult::FetchedStarted, {}};
    }
    qCWarning(lcAppkit) << "the fetched mini downloader does not start:" << error;
    return {HandOverResult::FetchedNotStarted, error};
}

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
