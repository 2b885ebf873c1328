/*
 * Manages a pak split into numbered parts beside part 0, adding packed files so that each part
 * stays under kPartSizeLimit. ListParts lists the parts from disk as PartEntry records. The file
 * check adds to these through the PartEntry AddFile, which opens and closes a part for each file.
 * Pak patching instead calls OpenParts to hold every part open as an ArchivePart, adds through the
 * ArchivePart AddFile, and saves them all with CloseParts. Both AddFile overloads pick the first
 * part with room through ChoosePart, otherwise create the next numbered part, and keep the running
 * size that ChoosePart reads.
 */
#include "worker/SplitPak.h"

#include "engine/PakWrappers.h"
#include "worker/ArchiveFiles.h"

#include <QDebug>

namespace splitpak {

namespace {

qint64 SourceSize(const QString& source) {
    // The size counted against the part limit is the file's size as stored in the mounted pak,
    // converted to qint64.
    return static_cast<qint64>(engine::GetFileSizeInPakByPath(source));
}

// Adds the file to a part opened for this one addition and closes it again.
bool AddToClosedPart(const QString& path, const QString& source, const QString& target) {
    IArchive* archive = engine::OpenArchive(path, true, false);
    if (archive == nullptr)
        return false;
    // The close runs even when the update failed, so the handle is not left open; the result is
    // true only when both the write and the save succeeded.
    const bool added = engine::UpdateFile(archive, source, target, true);
    const bool saved = engine::CloseArchive(archive);
    return added && saved;
}

// The bytes a listed part uses; space that replaced and removed files left
// in it does not count. A part that does not open as an archive counts
// with its size on disk.
qint64 PartSize(const QFileInfo& part) {
    const std::optional<quint64> inUse = engine::GetPakBytesInUse(part.absoluteFilePath());
    return inUse ? static_cast<qint64>(*inUse) : part.size();
}

} // namespace

QString PartPath(const QFileInfo& part0, quint32 number) {
    if (number == 0)
        return part0.absoluteFilePath();
    // For example, part0 "/g/a.b.pak" with number 2 gives "/g/a.b__2.pak", because
    // completeBaseName keeps everything before the last dot.
    return part0.absolutePath() + QLatin1Char('/') + part0.completeBaseName() +
           QStringLiteral("__%1").arg(number) + QLatin1Char('.') + part0.suffix();
}

QList<PartEntry> ListParts(const QFileInfo& part0, bool onlyOpenable,
                           QList<QFileInfo>* unreadable) {
    QList<QFileInfo> files = util::FindFiles(part0);
    if (onlyOpenable)
        files = util::FilterOpenableArchives(files, unreadable);
    QList<PartEntry> parts;
    for (const QFileInfo& file : files) {
        const std::optional<quint32> number = util::PartNumberOf(file, part0);
        // Files whose name does not match the part pattern of part0 are skipped.
        if (!number)
            continue;
        // A new QFileInfo is built so that exists() and the size reflect the disk now, not what
        // was read when the file was listed.
        const QFileInfo fresh(file.absoluteFilePath());
        parts.append({fresh, *number, fresh.exists() ? PartSize(fresh) : 0});
    }
    return parts;
}

bool OpenParts(const QList<PartEntry>& listed, QList<ArchivePart>& parts) {
    // parts is emptied first, so afterwards it holds only the archives opened by this call.
    parts.clear();
    for (const PartEntry& entry : listed) {
        IArchive* archive = engine::OpenArchive(entry.file.absoluteFilePath(), true, false);
        if (archive == nullptr) {
            // On a failure the parts opened so far are saved and closed, and this leaves parts
            // empty.
            if (!CloseParts(parts))
                qWarning() << "archive parts opened for" << entry.file.absoluteFilePath()
                           << "could not be saved";
            return false;
        }
        parts.append({entry.file, archive, entry.number, entry.size});
    }
    return true;
}

bool CloseParts(QList<ArchivePart>& parts) {
    bool saved = true;
    for (ArchivePart& part : parts) {
        if (part.archive != nullptr && !engine::CloseArchive(part.archive)) {
            qWarning() << "the archive part" << part.file.absoluteFilePath()
                       << "could not be saved";
            saved = false;
        }
        // The handle is cleared even when saving failed, so no archive is closed twice; the list
        // ends empty either way.
        part.archive = nullptr;
    }
    parts.clear();
    return saved;
}

bool AddFile(QList<PartEntry>& parts, const QFileInfo& part0, const QString& source,
             const QString& target) {
    const qint64 size = SourceSize(source);
    if (const std::optional<qsizetype> chosen = ChoosePart(parts, size)) {
        PartEntry& part = parts[*chosen];
        if (!AddToClosedPart(part.file.absoluteFilePath(), source, target))
            return false;
        // The size grows by the source's packed size rather than by what the archive actually
        // took, until the parts are listed again.
        part.size += size;
        return true;
    }
    // No listed part has room, so a new part is made one above the largest number; past
    // util::kMaxPartNumber the add fails.
    const std::optional<quint32> number = NextPartNumber(parts);
    if (!number)
        return false;
    const QString path = PartPath(part0, *number);
    if (!AddToClosedPart(path, source, target))
        return false;
    const QFileInfo file(path);
    // The new part's size is read from disk after the archive was saved and closed.
    parts.append({file, *number, file.size()});
    return true;
}

bool AddFile(QList<ArchivePart>& parts, const QFileInfo& part0, const QString& source,
             const QString& target) {
    const qint64 size = SourceSize(source);
    if (const std::optional<qsizetype> chosen = ChoosePart(parts, size)) {
        ArchivePart& part = parts[*chosen];
        // Writes into the already open archive; the save happens later in CloseParts.
        if (!engine::UpdateFile(part.archive, source, target, true))
            return false;
        part.size += size;
        return true;
    }
    const std::optional<quint32> number = NextPartNumber(parts);
    if (!number)
        return false;
    const QString path = PartPath(part0, *number);
    IArchive* archive = engine::OpenArchive(path, true, false);
    if (archive == nullptr)
        return false;
    // A new archive that could not take the file is closed again and is not added to parts.
    if (!engine::UpdateFile(archive, source, target, true)) {
        if (!engine::CloseArchive(archive))
            qWarning() << "the new archive part" << path << "could not be saved";
        return false;
    }
    const QFileInfo file(path);
    // The new part stays open in the list, so CloseParts saves it with the others.
    parts.append({file, archive, *number, file.size()});
    return true;
}

} // namespace splitpak
