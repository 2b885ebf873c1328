// Stands in for the launcher's hand-over without the token: started as the
// player with the folder, it hands over to the mini downloader of that folder
// with the argument "-id" as the launcher does (appkit::HandOverInFolder).
// Where "tavro2.exe" is missing and only root may write, that starts the
// folder writer (one password prompt), which fetches it and is passed on to
// it. Exit code 0 once the mini downloader was fetched and started; the
// outcome goes to standard error.
#include "appkit/FolderHandOver.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const appkit::FolderHandOver handOver = appkit::HandOverInFolder(
        QDir(QString::fromLocal8Bit(argv[1])), {QStringLiteral("-id")}, nullptr, "launcher");
    if (handOver.step.Ends()) {
        std::fprintf(stderr, "no folder writer: %s\n",
                     handOver.step.reason.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "hand-over outcome %d: %s\n", static_cast<int>(handOver.result.outcome),
                 handOver.result.errorText.toLocal8Bit().constData());
    return handOver.result.outcome == appkit::HandOverResult::FetchedStarted ? 0 : 1;
}
