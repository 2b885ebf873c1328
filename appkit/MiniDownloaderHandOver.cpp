/*
 * Starts the mini downloader from a program folder and, when that fails, fetches it and tries once
 * more. StartMiniDownloader either starts it plainly or passes the folder writer's two descriptors
 * on through an environment variable. FetchMiniDownloaderThrough drives the writer's fetch
 * messages. Each HandOverToMiniDownloader overload runs start, fetch and restart into a
 * HandOverResult, through either the writer or the information server.
 */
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

bool StartMiniDownloader(const QDir& folder, const QStringList& arguments,
                         writer::WriterConnection* writer, QString* error) {
    const QString program = folder.absoluteFilePath(QString::fromLatin1(kMiniDownloaderFile));
    // Without a writer, no descriptors are passed: only the program, its arguments and the working
    // folder.
    if (!writer)
        return platform::StartDetached(program, arguments, folder.absolutePath(), nullptr, error);
    // Arguments go to the platform call as UTF-8 std::strings.
    std::vector<std::string> values;
    for (const QString& argument : arguments)
        values.push_back(argument.toStdString());
    std::string reason;
    // The writer's read and write descriptors are handed to the child, and WriterFdsVariable names
    // them in its environment.
    if (!platform::StartDetachedProgramPassing(
            QFile::encodeName(program).toStdString(), values,
            QFile::encodeName(folder.absolutePath()).toStdString(),
            {writer->ReadFd(), writer->WriteFd()}, {writer::WriterFdsVariable(*writer)}, nullptr,
            &reason)) {
        if (error)
            *error = QString::fromLocal8Bit(reason);
        return false;
    }
    // The writer is marked as handed on only after a successful start; on failure it stays ours
    // and can still fetch.
    writer->PassedOn();
    return true;
}

QString FetchMiniDownloaderThrough(writer::WriterConnection& writer) {
    writer::WriterCommand command;
    command.type = writer::Message::FetchMiniDownloader;
    // A failed send means the writer's channel is gone, so no reply is awaited.
    if (!writer.Send(command.Frame()))
        return QStringLiteral("the folder writer has gone");
    // Reads frames until the fetch ends. Status and progress frames are skipped, FilesDone with no
    // extra fields is success, and a well-formed FilesError returns its text. Anything else,
    // including a malformed done or error frame, ends in the unexpected-type error.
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
            // The kind byte is read only to reach the text behind it and is not reported.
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
    // The first start takes no error text: its failure is the cue to fetch, not something to
    // report.
    if (StartMiniDownloader(folder, arguments, &writer))
        return {HandOverResult::Started, {}};
    qCInfo(lcAppkit) << "the folder writer fetches the mini downloader";
    if (QString error = FetchMiniDownloaderThrough(writer); !error.isEmpty()) {
        qCWarning(lcAppkit) << "cannot fetch the mini downloader:" << error;
        return {HandOverResult::FetchFailed, error};
    }
    // The second start keeps the system's reason for FetchedNotStarted.
    QString error;
    if (StartMiniDownloader(folder, arguments, &writer, &error))
        return {HandOverResult::FetchedStarted, {}};
    qCWarning(lcAppkit) << "the fetched mini downloader does not start:" << error;
    return {HandOverResult::FetchedNotStarted, error};
}

HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments,
                                        const QString& infoServerUrl) {
    if (StartMiniDownloader(folder, arguments, nullptr))
        return {HandOverResult::Started, {}};
    qCInfo(lcAppkit) << "fetching the mini downloader from" << infoServerUrl;
    if (QString error = FetchMiniDownloader(folder, infoServerUrl); !error.isEmpty()) {
        qCWarning(lcAppkit) << "cannot fetch the mini downloader:" << error;
        return {HandOverResult::FetchFailed, error};
    }
    QString error;
    if (StartMiniDownloader(folder, arguments, nullptr, &error))
        return {HandOverResult::FetchedStarted, {}};
    qCWarning(lcAppkit) << "the fetched mini downloader does not start:" << error;
    return {HandOverResult::FetchedNotStarted, error};
}

HandOverResult HandOverToMiniDownloader(const QDir& folder, const QStringList& arguments) {
    // Uses the URL from InformationServerUrl as the server to fetch from.
    return HandOverToMiniDownloader(folder, arguments, InformationServerUrl());
}

} // namespace appkit
