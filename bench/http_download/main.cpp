// Downloads one large file from the local publisher with HTTPDownloader and
// with the curl program, one after the other, and prints both times, their
// ratio, and the bound that HTTPDownloader's 100 ms pause after each 2 MiB
// block sets: it should reach at least 90% of that bound.
//
//   http_download_bench [size in MiB, default 512]

#include "PublisherServer.h"
#include "transfer/HTTPDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Fills one 4 MiB block from a fixed-seed mt19937, so every run serves the same bytes, then writes
// that block again and again with the last piece cut to fit: 10 MiB is written as 4, 4 and 2 MiB.
bool WriteServedFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    std::mt19937 generator(512);
    for (char& byte : block) {
        byte = static_cast<char>(generator());
    }
    for (qint64 written = 0; written < size;) {
        const qint64 piece = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), piece) != piece) {
            return false;
        }
        written += piece;
    }
    return file.flush();
}

// Seconds taken, or a negative number when the download failed.
double TimeOurs(const QString& url, const QString& target, qint64 size) {
    // Polls the state every 5 ms, so the measured time can run up to about 5 ms past the real end.
    HTTPDownloader downloader;
    QElapsedTimer timer;
    timer.start();
    downloader.Start(url.toStdString(), target.toStdString(), 0, ResumeTail::ForCrc(0));
    while (downloader.GetState() == HTTPDownloader::Running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A download only counts if it ends Done and the file on disk has exactly the served size.
    if (downloader.GetState() != HTTPDownloader::Done || QFileInfo(target).size() != size) {
        std::fprintf(stderr, "HTTPDownloader failed: %s", downloader.GetErrorText().c_str());
        return -1;
    }
    return seconds;
}

double TimeCurl(const QString& url, const QString& target, qint64 size) {
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"),
               {"--silent", "--show-error", "--noproxy", "*", "--output", target, url});
    if (!curl.waitForStarted() || !curl.waitForFinished(-1) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", qPrintable(curl.errorString()));
        return -1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    return QFileInfo(target).size() == size ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Text that is not a number converts to 0 and gets the usage message.
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 512;
    if (sizeMiB <= 0) {
        std::fprintf(stderr, "usage: http_download_bench [size in MiB]\n");
        return 2;
    }
    const qint64 size = sizeMiB * 1024 * 1024;
    QTemporaryDir folder;
    const QString served = folder.filePath("served");
    if (!folder.isValid() || !QDir().mkdir(served) || !WriteServedFile(served + "/big.bin", size)) {
        std::fprintf(stderr, "cannot write the served file under %s\n", qPrintable(folder.path()));
        return 1;
    }
    // The publisher lives until main returns, and its destructor stops the process.
    const PublisherServer publisher(served);
    if (publisher.BaseUrl().isEmpty()) {
        return 1;
    }
    const QString url = publisher.BaseUrl() + "big.bin";

    const double ours = TimeOurs(url, folder.filePath("ours.bin"), size);
    // Removed so that only one downloaded copy sits on disk at a time.
    QFile::remove(folder.filePath("ours.bin"));
    const double theirs = TimeCurl(url, folder.filePath("curl.bin"), size);
    if (ours < 0 || theirs < 0) {
        return 1;
    }

    // Counts the blocks the downloader pauses after: with a 2 MiB buffer, 512 MiB gives 256 blocks
    // and a 25.6 s bound.
    const double blocks = std::ceil(size / double(HTTPDownloader::kBufferSize));
    const double boundSeconds = blocks * 0.1;
    // The share of the downloader's time taken by the pauses alone: a 25.6 s bound against 28 s
    // measured gives 0.914, which passes.
    const double share = boundSeconds / ours;
    std::printf("file:            %lld MiB from %s\n", static_cast<long long>(sizeMiB),
                qPrintable(url));
    std::printf("HTTPDownloader:  %8.2f s  %8.1f MiB/s\n", ours, size / kMiB / ours);
    std::printf("curl:            %8.2f s  %8.1f MiB/s\n", theirs, size / kMiB / theirs);
    std::printf("ratio:           %8.2f (HTTPDownloader time / curl time)\n", ours / theirs);
    std::printf("bound:           %8.2f s  %8.1f MiB/s (%.0f blocks of 2 MiB, 100 ms pause each)\n",
                boundSeconds, size / kMiB / boundSeconds, blocks);
    std::printf("reached:         %7.1f %% of the bound (goal: at least 90 %%)\n", share * 100);
    // The exit status tells a calling script whether the 90 % goal was met.
    return share >= 0.9 ? 0 : 1;
}
