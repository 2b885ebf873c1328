// Downloads 5 archives (1 GiB together) by BitTorrent on 127.0.0.1 through
// the worker's DownloadTorrentList (one torrent after another) and with the
// aria2c program (all at once, its default), from two kinds of source:
//   - our publisher: its seeder with the HTTP publisher as web seed; ours
//     should reach at least twice aria2c's rate;
//   - aria2c as the only seeder (a client we did not write, without uTP),
//     found through the tracker alone, no web seed; ours should reach at
//     least 0.9 of aria2c's rate.
// Each download runs three times from nothing; prints the median rates and
// their ratio for each source. Ours runs with two disk back ends in every
// round (the programs' own, plain file calls on a disk thread, and
// libtorrent's default, memory-mapped files), with the process's peak
// resident memory during each download.
//
//   torrent_download_bench [total size in MiB, default 1024]

#include "ToolProcess.h"
#include "transfer/TorrentModule.h"
#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kArchives = 5;
constexpr double kMiB = 1024.0 * 1024.0;
// Loopback timings on a shared machine vary from run to run: each source is
// timed this often and the medians are set against each other.
constexpr int kRounds = 3;

// One source of the archives, and the ratio ours must reach against aria2c.
struct Source {
    const char* name;
    bool webSeed;
    bool aria2cSeeds;
    double goal;
};

constexpr Source kSources[] = {
    {"publisher's seeder + web seed", true, false, 2.0},
    {"aria2c seeding, tracker only", false, true, 0.9},
};

struct Timing {
    double ours = -1.0;
    double oursMapped = -1.0;
    double theirs = -1.0;
    double oursPeakMiB = 0.0;
    double mappedPeakMiB = 0.0;
};

// The peak resident memory of this process starts again from its present size.
void ResetPeakMemory() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (!file.open(QIODevice::WriteOnly) || file.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak memory: %s\n", qPrintable(file.errorString()));
}

// Peak resident memory (VmHWM) of this process, in MiB.
double PeakMemoryMiB() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0.0;
}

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
                          "--interface=127.0.0.1",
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

// The torrents of the seeder's "torrent" lines, once it is ready.
QList<QString> TorrentsOf(ToolProcess& seeder) {
    QList<QString> torrentFiles;
    for (const QString& line : seeder.ReadUntil("ready")) {
        if (line.startsWith("torrent "))
            torrentFiles << line.mid(8);
    }
    return torrentFiles;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times ours and then aria2c downloading the archives from `source`, kRounds
// times from nothing; the median of each. Negative times when something
// failed.
Timing TimeSource(const Source& source, const QString& work, const QString& archives,
                  const QStringList& names, const QString& webSeedUrl) {
    const QString tag = source.aria2cSeeds ? "aria2c-seed" : "publisher";
    const QString torrents = work + "/torrents-" + tag;
    const QString ours = work + "/ours-" + tag;
    const QString theirs = work + "/aria2c-" + tag;
    QDir().mkpath(torrents);

    QStringList arguments{"--root", archives, "--torrents", torrents, "--die-with-parent"};
    if (source.webSeed)
        arguments << "--web-seed" << webSeedUrl;
    if (source.aria2cSeeds)
        arguments << "--aria2c";
    ToolProcess seeder(SEEDER_PROGRAM, arguments);
    const QList<QString> torrentFiles = TorrentsOf(seeder);
    if (torrentFiles.size() != kArchives) {
        std::fprintf(stderr, "the seeder did not get ready\n");
        return {};
    }

    std::vector<double> oursSeconds, mappedSeconds, theirSeconds, oursPeaks, mappedPeaks;
    // One download of ours from nothing with the disk back end `diskIo`
    // (empty: the programs' own); its time and the peak memory during it.
    const auto runOurs = [&](const char* diskIo, double* peakMiB) {
        QDir(ours).removeRecursively();
        QDir().mkpath(ours);
        ::sync();
        qputenv("TAVRO_TORRENT_DISK_IO", diskIo);
        ResetPeakMemory();
        const double seconds = TimeOurs(torrentFiles, ours);
        *peakMiB = PeakMemoryMiB();
        // Our session must not serve aria2c, nor keep these torrents for the
        // next download.
        TorrentModule::ReleaseSession();
        qunsetenv("TAVRO_TORRENT_DISK_IO");
        return seconds >= 0 && AllSame(names, archives, ours) ? seconds : -1.0;
    };
    for (int round = 0; round < kRounds; ++round) {
        double mappedPeak = 0.0, oursPeak = 0.0;
        const double mappedTime = runOurs("mmap", &mappedPeak);
        const double oursTime = runOurs("", &oursPeak);
        QDir(theirs).removeRecursively();
        QDir().mkpath(theirs);
        ::sync();
        const double theirTime = TimeAria2c(torrentFiles, theirs);
        if (oursTime < 0 || mappedTime < 0 || theirTime < 0) {
            std::fprintf(stderr,
                         "%s: a download failed (ours %.1f s, mapped %.1f s, aria2c %.1f s)\n",
                         source.name, oursTime, mappedTime, theirTime);
            return {};
        }
        if (!AllSame(names, archives, theirs))
            return {};
        std::printf("  round %d: ours %.2f s (peak %.0f MiB), ours with mapped files %.2f s "
                    "(peak %.0f MiB), aria2c %.2f s\n",
                    round + 1, oursTime, oursPeak, mappedTime, mappedPeak, theirTime);
        std::fflush(stdout);
        oursSeconds.push_back(oursTime);
        mappedSeconds.push_back(mappedTime);
        theirSeconds.push_back(theirTime);
        oursPeaks.push_back(oursPeak);
        mappedPeaks.push_back(mappedPeak);
    }
    return {Median(oursSeconds), Median(mappedSeconds), Median(theirSeconds),
            *std::max_element(oursPeaks.begin(), oursPeaks.end()),
            *std::max_element(mappedPeaks.begin(), mappedPeaks.end())};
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
    QDir().mkpath(archives);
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
    std::printf("publishing %lld MiB in %d archives\n", static_cast<long long>(totalMiB),
                kArchives);

    const double mib = static_cast<double>(total) / kMiB;
    bool allMet = true;
    std::vector<Timing> timings;
    for (const Source& source : kSources) {
        std::printf("%s: making the torrents, downloading...\n", source.name);
        std::fflush(stdout);
        const Timing timing = TimeSource(source, work.path(), archives, names, url.front());
        if (timing.ours < 0)
            return 1;
        timings.push_back(timing);
    }

    std::printf("\n%-31s %22s %22s %7s %6s\n", "source", "DownloadTorrentList", "aria2c", "ratio",
                "goal");
    for (std::size_t i = 0; i < timings.size(); ++i) {
        const Source& source = kSources[i];
        const double oursRate = mib / timings[i].ours;
        const double theirRate = mib / timings[i].theirs;
        const double ratio = oursRate / theirRate;
        const bool met = ratio >= source.goal;
        allMet = allMet && met;
        std::printf("%-31s %6.2f s %6.1f MiB/s %6.2f s %6.1f MiB/s %6.2fx %5.1fx %s\n", source.name,
                    timings[i].ours, oursRate, timings[i].theirs, theirRate, ratio, source.goal,
                    met ? "met" : "NOT MET");
        const double mappedRate = mib / timings[i].oursMapped;
        std::printf("%-31s %6.2f s %6.1f MiB/s %22s %6.2fx  (mapped files, for comparison)\n", "",
                    timings[i].oursMapped, mappedRate, "", mappedRate / theirRate);
    }
    std::printf("\npeak resident memory of this process during our downloads (max of rounds):\n");
    for (std::size_t i = 0; i < timings.size(); ++i)
        std::printf("  %-31s plain file calls %6.0f MiB, mapped files %6.0f MiB\n",
                    kSources[i].name, timings[i].oursPeakMiB, timings[i].mappedPeakMiB);
    return allMet ? 0 : 3;
}
