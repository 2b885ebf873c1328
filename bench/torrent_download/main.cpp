// Downloads 5 archives (1 GiB together) by BitTorrent from the publisher's
// seeder on 127.0.0.1, with the HTTP publisher as web seed: once through the
// worker's DownloadTorrentList (one torrent after another) and once with the
// aria2c program (all at once, its default), and prints both rates and their
// ratio. Ours should reach at least 0.8 of aria2c's rate.
//
//   torrent_download_bench [total size in MiB, default 1024]

#include "ToolProcess.h"
#include "transfer/TorrentSession.h"
#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <unistd.h>

namespace {

constexpr int kArchives = 5;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGoal = 0.8;

// A worker whose run is one torrent batch.
class BatchRunner : public LauncherThread {
public:
    BatchRunner(ReplyWait* wait, QList<QString> torrents, QString folder)
        : LauncherThread(wait), m_torrents(std::move(torrents)), m_folder(std::move(folder)) {}
    bool result = false;
    qint64 total = 0;

protected:
    void run() override { result = DownloadTorrentList(m_torrents, m_folder, &total); }

private:
    QList<QString> m_torrents;
    QString m_folder;
};

bool WriteArchive(const QString& path, qint64 size, unsigned seed) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    std::mt19937 generator(seed);
    for (char& byte : block)
        byte = static_cast<char>(generator());
    for (qint64 written = 0; written < size;) {
        // A different block start each time keeps pieces from repeating.
        const qint64 offset = (written / block.size()) % 4093;
        const qint64 piece = std::min<qint64>(block.size() - offset, size - written);
        if (file.write(block.constData() + offset, piece) != piece)
            return false;
        written += piece;
    }
    return file.flush();
}

bool SameFiles(const QString& a, const QString& b) {
    QFile left(a), right(b);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) ||
        left.size() != right.size())
        return false;
    while (!left.atEnd()) {
        if (left.read(8 * 1024 * 1024) != right.read(8 * 1024 * 1024))
            return false;
    }
    return true;
}

// Seconds taken, or a negative number when the download failed.
double TimeOurs(const QList<QString>& torrents, const QString& folder) {
    ReplyWait wait;
    BatchRunner runner(&wait, torrents, folder);
    QObject::connect(&runner, &LauncherThread::SigError, [](const QString& text) {
        std::fprintf(stderr, "ours: %s\n", qPrintable(text));
    });
    QElapsedTimer timer;
    timer.start();
    runner.start();
    runner.wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return runner.result ? seconds : -1.0;
}

double TimeAria2c(const QList<QString>& torrents, const QString& folder) {
    // aria2c takes a local torrent file by its ".torrent" name only.
    QStringList arguments{"--dir=" + folder,
                          "--enable-dht=false",
                          "--enable-dht6=false",
                          "--bt-enable-lpd=false",
                          "--enable-peer-exchange=false",
                          "--seed-time=0",
                          "--file-allocation=falloc",
                          "--max-concurrent-downloads=" + QString::number(kArchives),
                          "--console-log-level=warn",
                          "--summary-interval=0",
                          "--quiet=true"};
    for (const QString& torrent : torrents) {
        const QString copy = folder + "/" + QFileInfo(torrent).completeBaseName() + ".torrent";
        if (!QFile::copy(torrent, copy))
            return -1.0;
        arguments << copy;
    }
    QProcess aria;
    aria.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    aria.start(QStringLiteral("aria2c"), arguments);
    if (!aria.waitForStarted() || !aria.waitForFinished(-1))
        return -1.0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    return aria.exitStatus() == QProcess::NormalExit && aria.exitCode() == 0 ? seconds : -1.0;
}

bool AllSame(const QStringList& names, const QString& published, const QString& downloaded) {
    for (const QString& name : names) {
        if (!SameFiles(published + "/" + name, downloaded + "/" + name)) {
            std::fprintf(stderr, "%s differs in %s\n", qPrintable(name), qPrintable(downloaded));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 totalMiB = argc > 1 ? QString(argv[1]).toLongLong() : 1024;
    if (totalMiB <= 0) {
        std::fprintf(stderr, "usage: torrent_download_bench [total size in MiB]\n");
        return 2;
    }
    QTemporaryDir work;
    const QString archives = work.filePath("archives");
    const QString torrents = work.filePath("torrents");
    const QString ours = work.filePath("ours");
    const QString theirs = work.filePath("aria2c");
    for (const QString& folder : {archives, torrents, ours, theirs})
        QDir().mkpath(folder);
    // The worker writes its log into the current folder.
    QDir::setCurrent(work.path());

    const qint64 total = totalMiB * 1024 * 1024;
    QStringList names;
    for (int i = 0; i < kArchives; ++i) {
        const QString name = QString("archive%1.zip").arg(i + 1);
        const qint64 size = total / kArchives + (i == kArchives - 1 ? total % kArchives : 0);
        if (!WriteArchive(archives + "/" + name, size, 1000 + i)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        names << name;
    }

    ToolProcess publisher(PUBLISHER_PROGRAM, {"--root", archives, "--log",
                                              work.filePath("requests.log"), "--die-with-parent"});
    const QStringList url = publisher.ReadUntil();
    if (url.isEmpty()) {
        std::fprintf(stderr, "the publisher did not start\n");
        return 1;
    }
    std::printf("publishing %lld MiB in %d archives; making and checking the torrents...\n",
                static_cast<long long>(totalMiB), kArchives);
    std::fflush(stdout);
    ToolProcess seeder(SEEDER_PROGRAM, {"--root", archives, "--torrents", torrents, "--web-seed",
                                        url.front(), "--die-with-parent"});
    QList<QString> torrentFiles;
    const QStringList lines = seeder.ReadUntil("ready");
    for (const QString& line : lines) {
        if (line.startsWith("torrent "))
            torrentFiles << line.mid(8);
    }
    if (torrentFiles.size() != kArchives) {
        std::fprintf(stderr, "the seeder did not get ready\n");
        return 1;
    }

    ::sync();
    const double oursSeconds = TimeOurs(torrentFiles, ours);
    // Our session must not serve aria2c.
    ReleaseTorrentSession();
    ::sync();
    const double theirSeconds = TimeAria2c(torrentFiles, theirs);
    if (oursSeconds < 0 || theirSeconds < 0) {
        std::fprintf(stderr, "a download failed (ours %.1f s, aria2c %.1f s)\n", oursSeconds,
                     theirSeconds);
        return 1;
    }
    if (!AllSame(names, archives, ours) || !AllSame(names, archives, theirs))
        return 1;

    const double mib = static_cast<double>(total) / kMiB;
    const double oursRate = mib / oursSeconds;
    const double theirRate = mib / theirSeconds;
    const double ratio = oursRate / theirRate;
    std::printf("DownloadTorrentList: %.0f MiB in %.2f s = %.1f MiB/s\n", mib, oursSeconds,
                oursRate);
    std::printf("aria2c:              %.0f MiB in %.2f s = %.1f MiB/s\n", mib, theirSeconds,
                theirRate);
    std::printf("ratio ours/aria2c: %.2f (goal: at least %.1f) %s\n", ratio, kGoal,
                ratio >= kGoal ? "met" : "NOT MET");
    return ratio >= kGoal ? 0 : 3;
}
