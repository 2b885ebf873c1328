#include "worker/FileCheckStep.h"

#include "engine/PakWrappers.h"
#include "engine/ScopedArchive.h"
#include "worker/FileUtil.h"
#include "worker/LauncherThread.h"
#include "worker/MessageTable.h"
#include "worker/PakFileCopy.h"
#include "worker/StepError.h"

#include <QDebug>
#include <QDir>
#include <QThread>

namespace {

// Ends the run with false and no line of its own: an abort, or a download
// that wrote its own error line.
struct StopQuietly {};

// Pause after each packed file.
constexpr unsigned long kPackedFilePauseMs = 100;

QString Absolute(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// A part that does not mount is broken only when it is read and is no
// archive, or is gone (this check removed it as broken before). One that
// another program is changing just now is no damage to repair: its files are
// that program's.
bool IsBrokenPart(const QString& part) {
    ArchiveOpenError error = ArchiveOpenError::None;
    engine::ScopedArchive archive(engine::OpenArchive(part, false, true, &error));
    if (archive && !archive.Close())
        qWarning() << "RunFileCheck: the part" << part << "could not be released";
    return error == ArchiveOpenError::NotAnArchive || error == ArchiveOpenError::Missing;
}

} // namespace

FileCheckStep::FileCheckStep(LauncherThread& thread, const QString& baseFolder,
                             const QString& gameFolder)
    : m_thread(thread), m_baseFolder(Absolute(baseFolder)), m_gameFolder(Absolute(gameFolder)),
      m_launcherFolder(m_baseFolder + QStringLiteral("/launcher")) {}

bool FileCheckStep::Run(lists::ChkFileQueue& files, lists::ChkPakMap& paks) {
    m_total = static_cast<int>(files.size());
    for (const auto& [name, entry] : paks)
        m_total += static_cast<int>(entry.files.size());
    emit m_thread.SigDownloadProgress(1.0f);
    m_thread.SetCountProgressRatio(0, m_total);
    emit m_thread.SigCountText(0, m_total);
    emit m_thread.SigBps(QString());

    try {
        while (!files.empty()) {
            CheckPlainFile(files.front());
            files.pop_front();
            ++m_done;
            emit m_thread.SigCountText(m_done, m_total);
            m_thread.SetCountProgressRatio(m_done, m_total);
        }
        while (!paks.empty()) {
            const auto entry = paks.begin();
            CheckPak(entry->first, entry->second);
            StopIfAborted();
            paks.erase(entry);
        }
        if (!m_mount.Unmount())
            throw StepError(QStringLiteral("\"%1\" could not be unmounted").arg(m_mount.Path()));
        return true;
    } catch (const StopQuietly&) {
        if (!m_mount.Unmount())
            qWarning() << "RunFileCheck: a pak could not be unmounted";
        return false;
    } catch (const StepError& error) {
        // The reason goes to the log, so that the report of the error line
        // below carries it.
        m_thread.WriteLog(QStringLiteral("RunFileCheck: %1").arg(error.Text()));
        if (!m_mount.Unmount())
            qWarning() << "RunFileCheck: a pak could not be unmounted";
        // Without its client the game is checked again by the next patch run.
        const QString client = util::ResolvePathIgnoringCase(m_baseFolder, QStringLiteral("bin32"));
        if (!util::RemoveDirTree(client))
            qWarning() << "RunFileCheck: the client folder" << client << "could not be removed";
        m_thread.ErrorF("\"RunFileCheck\" failed.");
        return false;
    }
}

void FileCheckStep::CheckPlainFile(const lists::ChkFileEntry& entry) {
    const QString target = PathIn(m_baseFolder, entry.targetName);
    const QString label =
        QStringLiteral("%1 %2").arg(QFileInfo(target).fileName(), GetMessageText(15));
    emit m_thread.SigMessageLabel(label);
    m_thread.WriteLog(label);

    const bool needsRepair =
        !QFileInfo::exists(target) || !m_thread.CheckFileCrc(target, entry.crc);
    StopIfAborted();
    if (needsRepair) {
        const QString source = PathIn(m_launcherFolder, entry.sourceName);
        MountRepairPak(FetchRepairPak(entry.pakName, source), source);
        // The repair data is at hand: only now does the installed copy go.
        m_thread.DeleteFileRetry(target);
        util::mkDirEx(QFileInfo(target).absolutePath());
        QString reason;
        if (!pakcopy::CopyFileOutOfPak(source, target, m_thread.ReadBuffer(), &reason))
            throw StepError(reason);
        if (!m_mount.Unmount())
            qWarning() << "RunFileCheck: the repair pak could not be unmounted";
        if (!m_thread.CheckFileCrc(target, entry.crc)) {
            if (m_thread.IsAborted())
                throw StopQuietly{};
            throw StepError(
                QStringLiteral("the repaired \"%1\" differs from the list").arg(target));
        }
    }
    StopIfAborted();
}

void FileCheckStep::CheckPak(const QString& name, lists::ChkPakEntry& entry) {
    const QString label = QStringLiteral("%1 %2").arg(name, GetMessageText(15));
    emit m_thread.SigMessageLabel(label);
    m_thread.WriteLog(label);
    const QFileInfo part0(PathIn(m_gameFolder, name));
    m_thread.LogF("Pak Patch - %s", part0.absoluteFilePath().toLocal8Bit().constData());

    // Parts that are no archives at all are removed from the disk here; the
    // files they held are restored one by one below.
    QList<QFileInfo> unreadable;
    QList<splitpak::PartEntry> parts = splitpak::ListParts(part0, true, &unreadable);
    // A part that is in use or cannot be read may well hold the listed files:
    // restoring them into another part would leave the pak with two copies.
    if (!unreadable.isEmpty())
        throw StepError(QStringLiteral("the archive part \"%1\" cannot be read just now")
                            .arg(unreadable.front().absoluteFilePath()));
    while (!entry.files.empty()) {
        CheckPackedFile(part0, parts, entry.files.front());
        entry.files.pop_front();
        ++m_done;
        SignalCount();
        StopIfAborted();
        QThread::msleep(kPackedFilePauseMs);
    }
}

void FileCheckStep::CheckPackedFile(const QFileInfo& part0, QList<splitpak::PartEntry>& parts,
                                    const lists::ChkFileEntry& entry) {
    const QString target = PathIn(m_baseFolder, entry.targetName);
    emit m_thread.SigMessageLabel(
        QStringLiteral("%1 %2").arg(QFileInfo(target).fileName(), GetMessageText(15)));

    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].file.absoluteFilePath();
        if (!m_mount.Mount(part)) {
            if (!IsBrokenPart(part))
                throw StepError(
                    QStringLiteral("\"%1\" is in use by another program or cannot be read just now")
                        .arg(part));
            RepairPackedFile(part0, parts, entry, Damage::BrokenPart, i);
            return;
        }
        if (!engine::FindFileInPak(target)) {
            if (!m_mount.Unmount())
                throw StepError(QStringLiteral("\"%1\" could not be unmounted").arg(part));
            continue;
        }
        quint32 crc = 0;
        if (!engine::ComputeCrcFileInPak(target, crc))
            throw StepError(QStringLiteral("\"%1\" cannot be read in \"%2\"").arg(target, part));
        if (!m_mount.Unmount())
            throw StepError(QStringLiteral("\"%1\" could not be unmounted").arg(part));
        if (crc != entry.crc)
            RepairPackedFile(part0, parts, entry, Damage::WrongCrc, i);
        return;
    }
    RepairPackedFile(part0, parts, entry, Damage::Missing, -1);
}

void FileCheckStep::RepairPackedFile(const QFileInfo& part0, QList<splitpak::PartEntry>& parts,
                                     const lists::ChkFileEntry& entry, Damage damage,
                                     qsizetype damagedPart) {
    const QString target = PathIn(m_baseFolder, entry.targetName);
    const QString source = PathIn(m_launcherFolder, entry.sourceName);
    const QString pak = FetchRepairPak(entry.pakName, source);
    emit m_thread.SigMessageLabel(
        QStringLiteral("%1 %2").arg(QFileInfo(target).fileName(), GetMessageText(20)));
    emit m_thread.SigCountText(m_done, m_total);
    MountRepairPak(pak, source);

    // The repair data is at hand: only now does the damaged copy go.
    if (damage == Damage::WrongCrc) {
        const QString part = parts[damagedPart].file.absoluteFilePath();
        engine::ScopedArchive archive(engine::OpenArchive(part, true, false));
        if (!archive)
            throw StepError(QStringLiteral("\"%1\" does not open as an archive").arg(part));
        if (!engine::RemoveFile(archive.Get(), target))
            throw StepError(
                QStringLiteral("\"%1\" cannot be removed from \"%2\"").arg(target, part));
        if (!archive.Close())
            throw StepError(QStringLiteral("the changes to \"%1\" could not be saved").arg(part));
    } else if (damage == Damage::BrokenPart) {
        // A part that cannot be mounted is of no use: it goes, and the files it
        // held are restored one by one. It was judged before the repair pak
        // came: another program may have written it anew or begun to since.
        const QString part = parts[damagedPart].file.absoluteFilePath();
        if (!IsBrokenPart(part))
            throw StepError(
                QStringLiteral("\"%1\" is in use by another program or was written anew")
                    .arg(part));
        m_thread.DeleteFileRetry(part);
        parts[damagedPart].size = 0;
    }

    const qint64 size = static_cast<qint64>(engine::GetFileSizeInPakByPath(source));
    const std::optional<qsizetype> chosen = splitpak::ChoosePart(parts, size);
    if (!splitpak::AddFile(parts, part0, source, target))
        throw StepError(
            QStringLiteral("\"%1\" cannot be added to \"%2\"").arg(source, part0.filePath()));
    const QString receiving = parts[chosen.value_or(parts.size() - 1)].file.absoluteFilePath();
    if (!m_mount.Unmount())
        qWarning() << "RunFileCheck: the repair pak could not be unmounted";

    // The restored copy must be the one the list names.
    if (!m_mount.Mount(receiving))
        throw StepError(QStringLiteral("\"%1\" cannot be mounted").arg(receiving));
    quint32 crc = 0;
    if (!engine::ComputeCrcFileInPak(target, crc))
        throw StepError(QStringLiteral("\"%1\" cannot be read in \"%2\"").arg(target, receiving));
    if (!m_mount.Unmount())
        throw StepError(QStringLiteral("\"%1\" could not be unmounted").arg(receiving));
    if (crc != entry.crc)
        throw StepError(QStringLiteral("the repaired \"%1\" differs from the list").arg(target));
}

QString FileCheckStep::FetchRepairPak(const QString& pakName, const QString& source) {
    if (pakName.isEmpty())
        throw StepError(QStringLiteral("no repair pak is named for \"%1\"").arg(source));
    auto fetched = m_fetched.find(pakName);
    if (fetched == m_fetched.end()) {
        const QString local = PathIn(m_launcherFolder, pakName);
        const QUrl url(m_thread.FileServerUrl().toString() + pakName);
        if (!m_thread.DownloadHttpFile(url, QFileInfo(local), 0))
            throw StopQuietly{};
        fetched = m_fetched.emplace(pakName, local).first;
    }
    return fetched->second;
}

void FileCheckStep::MountRepairPak(const QString& pak, const QString& source) {
    if (!m_mount.Mount(pak))
        throw StepError(QStringLiteral("\"%1\" cannot be mounted").arg(pak));
    if (!engine::FindFileInPak(source))
        throw StepError(QStringLiteral("\"%1\" does not hold \"%2\"").arg(pak, source));
}

QString FileCheckStep::PathIn(const QString& folder, const QString& name) const {
    return QDir::cleanPath(folder + u'/' + name);
}

void FileCheckStep::SignalCount() {
    emit m_thread.SigCountText(m_done, m_total);
    m_thread.SetCountProgressRatio(m_done, m_total);
    emit m_thread.SigDownloadProgress(m_done, m_total);
}

void FileCheckStep::StopIfAborted() {
    if (m_thread.IsAborted())
        throw StopQuietly{};
    m_thread.WaitWhilePaused();
    if (m_thread.IsAborted())
        throw StopQuietly{};
}
