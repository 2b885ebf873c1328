// pak_update_bench [work folder [--reuse]]
//
// Builds five game paks of 200 MiB of small files (1 GiB), then replaces
// 100 files of 10 KiB in them through our module as the worker does (from a
// mounted version pak), and times that against rewriting the paks with
// Python's zipfile. The paks updated by our module must read back correctly
// with zipfile, and our update must be at least 50 times faster.
//
// Then many rounds of 100 replacements of 4 to 36 KiB each, as years of
// updates bring them: their total time, compactions included, against one
// rewrite per round must stay at least 50 times faster, and the paks at
// most one and a half times the size of fresh paks of the same content
// (the rewrite's).
#include "PakSet.h"
#include "PythonZip.h"

#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int kPakCount = 5;
// Five paks of 209715200 bytes each make the 1000 MiB the build aims at.
constexpr std::uint64_t kPakSize = 200ull * 1024 * 1024;
constexpr int kUpdateCount = 100;
constexpr int kUpdateSize = 10 * 1024;
// One bar for both the single update in main and the rounds in RunRounds.
constexpr double kRequiredRatio = 50.0;
// 300 rounds of kUpdateCount picks give up to 30000 replacements, since repeats within a round are
// merged.
constexpr int kRounds = 300;
// Bound on the paks' total size after the rounds, divided by their size after Python's rewrite of
// the same content.
constexpr double kAllowedGrowth = 1.5;

QTextStream& Out() {
    // One stream for all reports; Qt::endl flushes it after each line.
    static QTextStream out(stdout);
    return out;
}

// Writes the new files into a version pak, as the worker receives them.
bool WriteVersionPak(const QString& path, const QString& folder,
                     const std::vector<PakSet::Update>& updates) {
    // Each update's data goes in as new/i.dat under folder, where i is its index in updates.
    // UpdateWithModule reads the same index from launcher/new, so both must see the list in the
    // same order.
    IArchive* archive = engine::OpenArchive(path, true, false);
    if (archive == nullptr)
        return false;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const QByteArray name = (folder + QStringLiteral("/new/%1.dat").arg(i)).toUtf8();
        const PakSet::Update& update = updates[i];
        if (archive->UpdateFile(name.constData(), update.data.constData(),
                                static_cast<std::uint64_t>(update.data.size()),
                                kArchiveMethodDeflate, 2) != ArchiveResult::Ok) {
            (void)engine::CloseArchive(archive);
            return false;
        }
    }
    return engine::CloseArchive(archive);
}

// Our update: each game pak opened once, its files replaced from the
// mounted version pak, then saved.
bool UpdateWithModule(const QString& folder, const QString& versionPak,
                      const std::vector<PakSet::Update>& updates, bool report = true) {
    // Mounted before any game pak is opened and closed only at the end, while the sources named in
    // it are read.
    if (!engine::OpenPack(versionPak))
        return false;
    // Update indexes grouped by pak path, so each pak is opened and saved once, however many of
    // its files change.
    std::map<QString, std::vector<std::size_t>> byPak;
    for (std::size_t i = 0; i < updates.size(); ++i)
        byPak[updates[i].pak].push_back(i);
    bool ok = true;
    QElapsedTimer timer;
    qint64 opening = 0, updating = 0, closing = 0;
    for (const auto& [pak, indexes] : byPak) {
        timer.start();
        IArchive* archive = engine::OpenArchive(pak, true, false);
        if (archive == nullptr)
            return false;
        opening += timer.nsecsElapsed();
        timer.start();
        for (std::size_t i : indexes) {
            const QString source = folder + QStringLiteral("/launcher/new/%1.dat").arg(i);
            const QString target = folder + QStringLiteral("/game/") + updates[i].name;
            // ok is placed last so that every file is still tried after a failure.
            ok = engine::UpdateFile(archive, source, target, true) && ok;
        }
        updating += timer.nsecsElapsed();
        timer.start();
        // As above, the pak is still saved when one of its updates failed.
        ok = engine::CloseArchive(archive) && ok;
        closing += timer.nsecsElapsed();
    }
    if (report)
        Out() << QStringLiteral("         opening %1 s, updating %2 s, saving %3 s")
                     .arg(opening / 1e9, 0, 'f', 4)
                     .arg(updating / 1e9, 0, 'f', 4)
                     .arg(closing / 1e9, 0, 'f', 4)
              << Qt::endl;
    // ClosePack's result counts too, so a failing unmount fails the update.
    return engine::ClosePack(versionPak) && ok;
}

// A path that does not exist adds 0.
qint64 TotalSize(const QStringList& paks) {
    qint64 total = 0;
    for (const QString& pak : paks)
        total += QFileInfo(pak).size();
    return total;
}

// The file behind a pak's name: a compaction puts a new one there.
ino_t FileId(const QString& path) {
    struct stat info {};
    // The inode number, or 0 when stat fails. A new file put under the pak's name changes it, for
    // example from 1234 before a round to 5678 after.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Many rounds of updates through the module, then one rewrite of the final
// content with Python for the comparison; true when both goals held.
bool RunRounds(const QString& folder, const PakSet& set, const PythonZip& python) {
    const QString versionPak = folder + QStringLiteral("/launcher/version.pak");
    const qint64 start = TotalSize(set.Paks());
    double ours = 0;
    double slowest = 0;
    int compactions = 0;
    int files = 0;
    // Only the last round's updates are kept: Verify checks those files, and Rewrite rewrites the
    // paks they touch with that final content.
    std::vector<PakSet::Update> last;
    for (int round = 0; round < kRounds; ++round) {
        last = set.MakeRound(round, kUpdateCount);
        // Counts updates after repeats are merged, so the total can fall below kRounds ×
        // kUpdateCount.
        files += static_cast<int>(last.size());
        // Removed first so the version pak holds only this round's files.
        QFile::remove(versionPak);
        if (!WriteVersionPak(versionPak, folder + QStringLiteral("/launcher"), last)) {
            Out() << "writing the version pak failed" << Qt::endl;
            return false;
        }
        // Inodes taken before the update and compared after it to count compactions.
        std::map<QString, ino_t> ids;
        for (const QString& pak : set.Paks())
            ids[pak] = FileId(pak);
        QElapsedTimer timer;
        // The time includes mounting and unmounting the version pak.
        timer.start();
        const bool updated = UpdateWithModule(folder, versionPak, last, false);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!updated) {
            Out() << "round " << round + 1 << ": updating through the module failed" << Qt::endl;
            return false;
        }
        ours += seconds;
        slowest = std::max(slowest, seconds);
        for (const QString& pak : set.Paks())
            compactions += FileId(pak) != ids[pak] ? 1 : 0;
    }
    // Measured before Python's rewrite, which replaces the paks.
    const qint64 size = TotalSize(set.Paks());
    Out() << QStringLiteral("rounds:  %1 rounds, %2 files of 4 to 36 KiB: %3 s in all, %4 s "
                            "per round (slowest %5 s), %6 compactions")
                 .arg(kRounds)
                 .arg(files)
                 .arg(ours, 0, 'f', 2)
                 .arg(ours / kRounds, 0, 'f', 4)
                 .arg(slowest, 0, 'f', 4)
                 .arg(compactions)
          << Qt::endl;
    // Must run before Rewrite, since the rewrite replaces the paks the module wrote.
    const bool verified = python.Verify(set.Paks(), last);
    Out() << "read back by Python's zipfile: " << (verified ? "ok" : "FAILED") << Qt::endl;

    const std::optional<double> rewrite = python.Rewrite(last);
    if (!rewrite) {
        Out() << "the rewrite with Python's zipfile failed" << Qt::endl;
        return false;
    }
    const qint64 fresh = TotalSize(set.Paks());
    // One rewrite stands for each round: for example, a 30 s rewrite, 300 rounds and 120 s of ours
    // give 30 × 300 / 120 = 75, above 50.
    const double ratio = *rewrite * kRounds / ours;
    // For example, 1500 MiB after the rounds against 1000 MiB rewritten gives 1.5, which is still
    // allowed.
    const double growth = static_cast<double>(size) / static_cast<double>(fresh);
    Out() << QStringLiteral("python:  %1 s rewriting the %2 paks once")
                 .arg(*rewrite, 0, 'f', 2)
                 .arg(kPakCount)
          << Qt::endl;
    Out() << QStringLiteral("ratio:   %1 times faster than a rewrite per round (required: %2)")
                 .arg(ratio, 0, 'f', 0)
                 .arg(kRequiredRatio)
          << Qt::endl;
    Out() << QStringLiteral("size:    %1 MiB against %2 MiB fresh: %3 times (allowed: %4; %5 MiB "
                            "before the rounds)")
                 .arg(static_cast<double>(size) / 1048576.0, 0, 'f', 1)
                 .arg(static_cast<double>(fresh) / 1048576.0, 0, 'f', 1)
                 .arg(growth, 0, 'f', 3)
                 .arg(kAllowedGrowth)
                 .arg(static_cast<double>(start) / 1048576.0, 0, 'f', 1)
          << Qt::endl;
    return verified && ratio >= kRequiredRatio && growth <= kAllowedGrowth;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Held in a pointer so that a temporary folder exists only when no folder is given, and lives,
    // with its content, until main returns.
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    if (argc > 1) {
        folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    // Build writes into game, and the version pak goes into launcher, so both must exist first.
    QDir().mkpath(folder + QStringLiteral("/game"));
    QDir().mkpath(folder + QStringLiteral("/launcher"));

    engine::EngineBinding binding(QStringLiteral(PAK_MODULE_FOLDER));
    // The engine must be bound before any archive call below.
    if (!binding.InitCrySystem()) {
        Out() << "the engine module could not be bound" << Qt::endl;
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    PakSet set(folder, kPakCount, kPakSize);
    // Reuse is tried only with --reuse after a folder; when it fails, the paks are built anew.
    const bool reused =
        argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("--reuse") && set.Reuse();
    if (!reused && !set.Build()) {
        Out() << "building the paks failed" << Qt::endl;
        return 1;
    }
    const qint64 before = TotalSize(set.Paks());
    Out() << QStringLiteral("paks:    %1 x %2 MiB, %3 MiB in %4 files (built: %5)")
                 .arg(kPakCount)
                 .arg(kPakSize >> 20)
                 .arg(before >> 20)
                 .arg(set.FileCount())
                 .arg(reused ? QStringLiteral("reused")
                             : QString::number(timer.elapsed() / 1000.0, 'f', 1) +
                                   QStringLiteral(" s"))
          << Qt::endl;

    const std::vector<PakSet::Update> updates = set.MakeUpdates(kUpdateCount, kUpdateSize);
    const QString versionPak = folder + QStringLiteral("/launcher/version.pak");
    if (!WriteVersionPak(versionPak, folder + QStringLiteral("/launcher"), updates)) {
        Out() << "writing the version pak failed" << Qt::endl;
        return 1;
    }

    // Restarted so that ours covers only UpdateWithModule, not the build or the version pak.
    timer.restart();
    const bool updated = UpdateWithModule(folder, versionPak, updates);
    const double ours = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!updated) {
        Out() << "updating through the module failed" << Qt::endl;
        return 1;
    }
    const qint64 after = TotalSize(set.Paks());
    Out() << QStringLiteral("ours:    %1 s for %2 files of %3 KiB in %4 paks (paks grew by %5 KiB)")
                 .arg(ours, 0, 'f', 4)
                 .arg(kUpdateCount)
                 .arg(kUpdateSize / 1024)
                 .arg(kPakCount)
                 .arg((after - before) / 1024)
          << Qt::endl;

    PythonZip python(folder);
    // Verified before the rewrite, which replaces the paks with ones Python wrote.
    const bool verified = python.Verify(set.Paks(), updates);
    Out() << "read back by Python's zipfile: " << (verified ? "ok" : "FAILED") << Qt::endl;

    const std::optional<double> theirs = python.Rewrite(updates);
    if (!theirs) {
        Out() << "the rewrite with Python's zipfile failed" << Qt::endl;
        return 1;
    }
    // For example, 60 s for Python and 0.8 s for ours give 75.
    const double ratio = *theirs / ours;
    Out() << QStringLiteral("python:  %1 s rewriting the %2 paks with zipfile")
                 .arg(*theirs, 0, 'f', 2)
                 .arg(kPakCount)
          << Qt::endl;
    Out() << QStringLiteral("ratio:   %1 times faster (required: %2)")
                 .arg(ratio, 0, 'f', 0)
                 .arg(kRequiredRatio)
          << Qt::endl;
    // The rounds start from the paks as Python's rewrite left them, and they run even when the
    // goals above failed. The exit code is 0 only when all three goals hold.
    const bool rounds = RunRounds(folder, set, python);
    return verified && ratio >= kRequiredRatio && rounds ? 0 : 1;
}
