// Stands in for the launcher's hand-over in a game folder that only root may
// write: started as the player with the folder, it starts the folder writer
// (one password prompt) and hands over to the mini downloader through it,
// with the argument "-id". Exit code 0 once the mini downloader was fetched
// and started; the outcome goes to standard error.
#include "appkit/MiniDownloaderHandOver.h"
#include "worker/WriterConnection.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    writer::WriterOpening opening;
    const std::unique_ptr<writer::WriterConnection> connection =
        writer::WriterConnection::Open(argv[1], "launcher", &opening);
    if (!connection) {
        std::fprintf(stderr, "no folder writer: %s\n", opening.reason.c_str());
        return 1;
    }
    const appkit::HandOverResult result = appkit::HandOverToMiniDownloader(
        QDir(QString::fromLocal8Bit(argv[1])), {QStringLiteral("-id")}, *connection);
    std::fprintf(stderr, "hand-over outcome %d: %s\n", static_cast<int>(result.outcome),
                 result.errorText.toLocal8Bit().constData());
    return result.outcome == appkit::HandOverResult::FetchedStarted ? 0 : 1;
}
