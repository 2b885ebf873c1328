/*
 * Finds and checks the parts of a split archive. PartNumberOf decides whether a file is a numbered
 * part of a given archive. FindFiles lists the archive followed by the parts found in its folder.
 * FilterOpenableArchives opens each part through the bound engine: it keeps the parts that open
 * and close again, deletes the parts that are no archives, and reports the rest.
 */
#include "worker/ArchiveFiles.h"

#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"
#include "worker/FileUtil.h"

#include <QDebug>
#include <QDir>

namespace util {

std::optional<quint32> PartNumberOf(const QFileInfo& part, const QFileInfo& archive) {
    // A file with the same name is the archive itself, part 0; this name test is case-sensitive.
    if (part.fileName() == archive.fileName())
        return 0u;
    const QString prefix = archive.completeBaseName() + QStringLiteral("__");
    const QString base = part.completeBaseName();
    // The prefix must match exactly, but the suffix is compared ignoring case, so base__1.PAK
    // counts as a part of base.pak.
    if (!base.startsWith(prefix) ||
        part.suffix().compare(archive.suffix(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString digits = base.mid(prefix.size());
    // An empty number or a leading zero is refused, so each part has one spelling: base__01 is not
    // a part.
    if (digits.isEmpty() || digits.front() == QLatin1Char('0'))
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // The five-digit limit bounds the parse; a value such as 65536 passes here but fails
    // kMaxPartNumber below.
    if (digits.size() > 5)
        return std::nullopt;
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok);
    if (!ok || number > kMaxPartNumber)
        return std::nullopt;
    return static_cast<quint32>(number);
}

QList<QFileInfo> FindFiles(const QFileInfo& archive) {
    // The archive goes first even when it is missing. The listing's own entry for it (number 0) is
    // skipped, so it is not added twice.
    QList<QFileInfo> files{archive};
    const QFileInfoList listed = archive.absoluteDir().entryInfoList(
        QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : listed) {
        const std::optional<quint32> number = PartNumberOf(file, archive);
        if (number && *number != 0)
            files.append(file);
    }
    return files;
}

QList<QFileInfo> FilterOpenableArchives(const QList<QFileInfo>& parts,
                                        QList<QFileInfo>* unreadable) {
    QList<QFileInfo> openable;
    // With no bound engine, nothing can be opened, so every part is reported as unreadable and
    // none is kept or deleted.
    if (engine::EngineBinding::BoundPak() == nullptr) {
        qWarning() << "the archive parts cannot be checked: the engine is not bound";
        if (unreadable != nullptr)
            *unreadable << parts;
        return openable;
    }
    for (const QFileInfo& part : parts) {
        const QString path = part.absoluteFilePath();
        ArchiveOpenError error = ArchiveOpenError::None;
        IArchive* archive = engine::OpenArchive(path, true, false, &error);
        if (archive != nullptr) {
            // A part counts as openable only when it also closes successfully; one that fails to
            // close is neither kept nor reported.
            if (engine::CloseArchive(archive))
                openable.append(QFileInfo(path));
            else
                qWarning() << "the archive part" << path << "could not be saved";
            continue;
        }
        // Only a part that was read and found to be no archive is deleted; any other open error
        // leaves the file in place.
        if (error == ArchiveOpenError::NotAnArchive) {
            if (!RemoveFileIfExists(path))
                qWarning() << "the broken archive part" << path << "could not be removed";
        } else {
            qWarning() << "the archive part" << path << "cannot be read just now; left alone";
            if (unreadable != nullptr)
                unreadable->append(part);
        }
    }
    return openable;
}

} // namespace util
