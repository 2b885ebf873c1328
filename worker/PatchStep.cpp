/*
 * Applies one version step. Run counts the work, mounts the first version archive, then rewrites
 * plain files from the queue and patches game paks from the map, removing each entry once it is
 * done. Each failure is thrown as a StepError and caught in Run, which logs it, unmounts and
 * returns false; an abort also returns false. Sources are found by searching the step's archives
 * in order, keeping one mounted at a time, and progress goes out through the thread's signals
 * after each file.
 */
#include "worker/PatchStep.h"

#include "engine/PakWrappers.h"
#include "worker/ArchiveFiles.h"
#include "worker/FileUtil.h"
#include "worker/LauncherThread.h"
#include "worker/MessageTable.h"
#include "worker/OpenArchiveParts.h"
#include "worker/StepError.h"
#include "worker/TransferTexts.h"

#include <QDebug>
#include <QDir>

#include <algorithm>
#include <climits>

namespace {

// The rate behind the remaining-time estimate: 6 MiB per second.
constexpr double kEstimatedBytesPerSecond = 6291456.0;
// A full version carries at most this many parts of a game pak.
constexpr quint32 kMaxFullParts = 512;

// Relative paths are resolved against the process's current folder at the time of the call.
QString Absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

// The game folder and archives are stored as absolute paths, keeping the caller's archive order,
// which is the order MountArchiveHolding searches in.
PatchStep::PatchStep(LauncherThread& thread, const QStringList& archives, const QString& gameFolder,
                     bool full)
    : m_thread(thread), m_gameFolder(QDir(gameFolder).absolutePath()), m_full(full) {
    for (const QString& archive : archives)
        m_archives << Absolute(archive);
}

bool PatchStep::Run(lists::UpdateFileQueue& files, lists::PakPatchMap& paks, qint64* totalBytes) {
    // The clock starts here, so ShowStatus counts the estimate down from the start of this step.
    m_clock.start();
    m_thread.LogF("[RunPatch]");
    if (m_archives.isEmpty()) {
        m_thread.WriteLog(QStringLiteral("RunPatch: the step has no version archives"));
        return false;
    }
    try {
        // Start throws when the first archive cannot be mounted; that lands in the catch below
        // like any other failure of the step.
        Start(files, paks, totalBytes);
        // Each plain file is popped only after it is written, so after a failure the failing entry
        // stays at the front of the queue for the caller.
        while (!files.empty()) {
            PatchPlainFile(files.front());
            files.pop_front();
            SignalCount(++m_done);
            if (StopRequested())
                return Aborted();
        }
        // Paks are taken from the front of the map, and an entry is erased only after it is
        // patched and no stop was asked. An aborted or failed pak therefore stays listed, its own
        // queue holding only the files not yet done.
        while (!paks.empty()) {
            const auto entry = paks.begin();
            PatchPak(entry->first, entry->second);
            if (StopRequested())
                return Aborted();
            paks.erase(entry);
        }
        // A failed final unmount fails the step through the catch below, whose second unmount
        // finds nothing held and returns true.
        if (!m_mount.Unmount())
            throw StepError(QStringLiteral("the version archive could not be unmounted"));
        return true;
    } catch (const StepError& error) {
        // A plain log line, not an error line: the file check that follows
        // must still run, and a report after a later error carries the reason.
        m_thread.WriteLog(QStringLiteral("RunPatch: %1").arg(error.Text()));
        if (!m_mount.Unmount())
            qWarning() << "RunPatch: the version archive could not be unmounted";
        return false;
    }
}

void PatchStep::Start(const lists::UpdateFileQueue& files, const lists::PakPatchMap& paks,
                      qint64* totalBytes) {
    // The total counts each plain file and each file listed under a pak, so a pak that is deleted
    // or copied whole still advances the count by its number of files.
    m_total = static_cast<int>(files.size());
    for (const auto& [name, entry] : paks)
        m_total += static_cast<int>(entry.files.size());

    qint64 archiveBytes = 0;
    for (const QString& archive : m_archives)
        archiveBytes += QFileInfo(archive).size();
    // A negative byte total counts as zero. For example, 12582912 bytes gives a 2-second estimate;
    // when the archives take 10485760 bytes, 2097152 bytes are left to fetch.
    const qint64 bytes = totalBytes != nullptr ? std::max<qint64>(*totalBytes, 0) : 0;
    m_estimateSeconds = static_cast<qint64>(static_cast<double>(bytes) / kEstimatedBytesPerSecond);
    // The archives of this step are on the disk now: what is left to fetch
    // shrinks by their sizes, but never below nothing.
    if (totalBytes != nullptr)
        *totalBytes = std::max<qint64>(bytes - archiveBytes, 0);

    emit m_thread.SigDownloadLabel(GetMessageText(19));
    emit m_thread.SigDownloadProgress(0.0f);
    emit m_thread.SigCountText(0, m_total);
    m_thread.SetCountProgressRatio(0, m_total);
    emit m_thread.SigBps(QString());

    util::mkDirEx(m_gameFolder);
    // The first archive is mounted up front; MountArchiveHolding keeps it for as long as it holds
    // the files asked for.
    if (!m_mount.Mount(m_archives.front()))
        throw StepError(
            QStringLiteral("the version archive \"%1\" cannot be mounted").arg(m_archives.front()));
}

void PatchStep::PatchPlainFile(const lists::UpdateFileEntry& entry) {
    const QFileInfo target(entry.target);
    ShowStatus(target.fileName());
    util::mkDirEx(target.absolutePath());
    // The old file is deleted in every case, so a Del entry is finished here and any other entry
    // is written to a fresh file.
    m_thread.DeleteFileRetry(target.absoluteFilePath());
    if (entry.action == lists::FileAction::Del)
        return;
    const QString source = Absolute(entry.source);
    // A source that no archive holds fails the whole step; a missing old copy inside a pak is only
    // logged.
    if (!MountArchiveHolding(source, false))
        throw StepError(QStringLiteral("no version archive holds \"%1\"").arg(source));
    CopyOut(source, target.absoluteFilePath());
}

void PatchStep::PatchPak(const QString& name, lists::PakPatchEntry& entry) {
    ShowStatus(name);
    const QFileInfo part0(QDir(m_gameFolder).filePath(name));
    m_thread.LogF("Pak Patch - %s", part0.absoluteFilePath().toUtf8().constData());
    const int fileCount = static_cast<int>(entry.files.size());
    // A full version ignores the entry's action and file list except for the file count, and
    // copies the pak whole.
    if (m_full) {
        CopyFullPak(part0, fileCount);
        return;
    }
    const QList<splitpak::PartEntry> listed = splitpak::ListParts(part0, false);
    if (entry.action == lists::FileAction::Del)
        DeletePak(listed, fileCount);
    else
        PatchPakFiles(part0, listed, entry.files);
}

void PatchStep::CopyFullPak(const QFileInfo& part0, int fileCount) {
    // A full version carries the game's paks under its folder "game".
    const QString sourceFolder =
        QFileInfo(m_archives.front()).absolutePath() + QStringLiteral("/game/");
    util::mkDirEx(part0.absolutePath());
    quint32 copied = 0;
    for (quint32 number = 0; number < kMaxFullParts; ++number) {
        const QString target = splitpak::PartPath(part0, number);
        const QString source = sourceFolder + QFileInfo(target).fileName();
        // The first part number that no archive holds ends the copy: with parts 0 to 2 present,
        // copied becomes 3 and any parts numbered 3 and up are removed.
        if (!MountArchiveHolding(source, true))
            break; // the pak has no more parts
        m_thread.DeleteFileRetry(target);
        CopyOut(source, target, [&](quint64 bytes, quint64 size) {
            // A part no larger than the read buffer comes in one block and reports nothing here.
            // For a larger part the count moves within this pak's share: with fileCount 40 and
            // half the bytes copied, m_done + 20 is shown.
            if (size <= static_cast<quint64>(LauncherThread::kReadBufferSize))
                return;
            SignalCount(m_done + static_cast<int>(fileCount * (static_cast<double>(bytes) /
                                                               static_cast<double>(size))));
        });
        copied = number + 1;
    }
    // When no part was found, nothing is removed and the existing pak stays as it was, but its
    // files still count as done.
    if (copied > 0)
        RemoveStaleParts(part0, copied);
    m_done += fileCount;
    SignalCount(m_done);
}

void PatchStep::RemoveStaleParts(const QFileInfo& part0, quint32 firstStale) {
    // Parts above the ones the version carries would still be read with it.
    for (const QFileInfo& file : util::FindFiles(part0)) {
        // Only files whose part number is at or above firstStale are deleted; files with no part
        // number are kept.
        const std::optional<quint32> number = util::PartNumberOf(file, part0);
        if (number && *number >= firstStale && file.exists())
            m_thread.DeleteFileRetry(file.absoluteFilePath());
    }
}

void PatchStep::DeletePak(const QList<splitpak::PartEntry>& listed, int fileCount) {
    // Every listed part is deleted, and the pak's whole file count is added at once.
    for (const splitpak::PartEntry& part : listed)
        m_thread.DeleteFileRetry(part.file.absoluteFilePath());
    m_done += fileCount;
    SignalCount(m_done);
}

void PatchStep::PatchPakFiles(const QFileInfo& part0, const QList<splitpak::PartEntry>& listed,
                              lists::UpdateFileQueue& files) {
    // If a throw leaves this function, the holder's destructor still saves and releases the opened
    // parts.
    OpenArchiveParts open;
    if (!open.Open(listed))
        throw StepError(
            QStringLiteral("a part of \"%1\" does not open as an archive").arg(part0.filePath()));
    QList<splitpak::ArchivePart>& parts = open.Parts();
    while (!files.empty()) {
        const lists::UpdateFileEntry& file = files.front();
        const QString source = Absolute(file.source);
        const QString target = Absolute(file.target);
        // Sources are looked up before the pak is touched, so a file that no archive holds throws
        // while that entry's pak contents are still unchanged.
        if (file.action != lists::FileAction::Del && !MountArchiveHolding(source, false))
            throw StepError(QStringLiteral("no version archive holds \"%1\"").arg(source));

        // Every older copy goes first, whichever part holds it, so that the new
        // copy is the only one wherever it lands.
        bool removed = false;
        for (const splitpak::ArchivePart& part : parts) {
            if (!engine::FindFileInArchive(part.archive, target))
                continue;
            if (!engine::RemoveFile(part.archive, target))
                throw StepError(QStringLiteral("\"%1\" cannot be removed from \"%2\"")
                                    .arg(target, part.file.filePath()));
            removed = true;
        }
        // A missing old copy is only logged, and only for an entry other than Add, which expects
        // none.
        if (!removed && file.action != lists::FileAction::Add)
            m_thread.LogF("\"!deleted\" Cannot find file in archive.");

        // A Del entry ends with the removal; any other entry is added back into the pak's parts
        // from source.
        if (file.action != lists::FileAction::Del &&
            !splitpak::AddFile(parts, part0, source, target))
            throw StepError(
                QStringLiteral("\"%1\" cannot be added to \"%2\"").arg(source, part0.filePath()));

        // An entry is popped only once it is done. A stop ends the loop but still saves the parts
        // below, and Run, asking again, stops with this pak and its remaining files still listed.
        files.pop_front();
        SignalCount(++m_done);
        if (StopRequested())
            break;
    }
    if (!open.Close())
        throw StepError(
            QStringLiteral("the changes to \"%1\" could not be saved").arg(part0.filePath()));
}

bool PatchStep::MountArchiveHolding(const QString& path, bool fromFirst) {
    // Without fromFirst, the mounted archive is kept when it already holds the path, which spares
    // a remount across a run of files from one archive.
    if (!fromFirst && m_mount.IsMounted() && engine::FindFileInPak(path))
        return true;
    // Otherwise the archives are tried in order; Mount returns at once for the archive already
    // mounted. A mount failure throws, and when no archive holds the path, the last archive tried
    // stays mounted.
    for (const QString& archive : m_archives) {
        if (!m_mount.Mount(archive))
            throw StepError(
                QStringLiteral("the version archive \"%1\" cannot be mounted").arg(archive));
        if (engine::FindFileInPak(path))
            return true;
    }
    return false;
}

void PatchStep::CopyOut(const QString& source, const QString& target,
                        const pakcopy::BlockDone& blockDone) {
    QString reason;
    // The thread's shared read buffer is used, so its size decides whether a file is copied in one
    // read.
    if (!pakcopy::CopyFileOutOfPak(source, target, m_thread.ReadBuffer(), &reason, blockDone))
        throw StepError(reason);
}

void PatchStep::ShowStatus(const QString& name) {
    // The seconds left on the estimate, clamped to at least -1: a 2-second estimate after 5
    // seconds gives -3, which is passed as -1. An empty text from RemainTimeText leaves out the
    // remaining-time prefix.
    const qint64 left = m_estimateSeconds - m_clock.elapsed() / 1000;
    QString remaining = RemainTimeText(static_cast<int>(std::clamp<qint64>(left, -1, INT_MAX)));
    if (!remaining.isEmpty())
        remaining = GetMessageText(24) + QStringLiteral(" : ") + remaining + QStringLiteral(" | ");
    emit m_thread.SigMessageLabel(
        QStringLiteral("%1%2 %3").arg(remaining, name, GetMessageText(17)));
}

void PatchStep::SignalCount(int done) {
    // The count text, the count ratio and the progress bar all get the same done and total pair.
    emit m_thread.SigCountText(done, m_total);
    m_thread.SetCountProgressRatio(done, m_total);
    emit m_thread.SigDownloadProgress(done, m_total);
}

bool PatchStep::StopRequested() {
    // An abort is checked before any wait, so a stopped run does not sit in a pause; after a pause
    // ends, the abort flag is read again.
    if (m_thread.IsAborted())
        return true;
    m_thread.WaitWhilePaused();
    return m_thread.IsAborted();
}

bool PatchStep::Aborted() {
    // A failed unmount here is only warned about; an abort returns false either way.
    if (!m_mount.Unmount())
        qWarning() << "RunPatch: the version archive could not be unmounted";
    return false;
}
