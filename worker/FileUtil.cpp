#include "worker/FileUtil.h"

#include "platform/DiskSpace.h"
#include "platform/FileVersion.h"
#include "platform/UniqueFd.h"
#include "worker/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace util {

bool mkDirEx(const QString& path) {
    if (path.isEmpty())
        return false;
    QString folder = QDir::cleanPath(path);
    std::vector<QString> missing;
    while (!QFileInfo(folder).exists()) {
        const QString parent = QDir::cleanPath(folder + QStringLiteral("/.."));
        if (parent == folder)
            return false; // nothing above exists
        missing.push_back(QFileInfo(folder).fileName());
        folder = parent;
    }
    QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return false;
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        if (!dir.mkdir(*name) || !dir.cd(*name))
            return false;
    }
    return true;
}

bool RemoveDirTree(const QString& path) {
    if (path.isEmpty())
        return false;
    // "game/" and "./user/shaders/" name the entry itself: with a final "/"
    // the system would resolve a link to the folder it points to.
    const QString entryPath = QDir::cleanPath(path);
    const QFileInfo info(entryPath);
    if (info.isSymLink())
        return QFile::remove(entryPath); // the link, not what it points to
    if (!info.isDir())
        return true;
    bool ok = true;
    const QDir dir(entryPath);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString inner = entryPath + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink() || entry.isFile())
            ok = RemoveFileIfExists(inner) && ok;
        else if (entry.isDir())
            ok = RemoveDirTree(inner) && ok;
        else
            ok = false; // devices, pipes and sockets stay, and with them the folder
    }
    return QDir().rmdir(info.absoluteFilePath()) && ok;
}

RemoveResult RemoveFileForce(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return RemoveMissing;
    // Removing needs no write permission on the file itself here, and making
    // a file writable for others could outlive a failed removal.
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    if (info.isSymLink())
        return ::unlink(name.constData()) == 0 ? RemoveDone
               : errno == ENOENT               ? RemoveMissing
                                               : RemoveFailed;
    // A file that another program writes or reads under its lock keeps its
    // name, as a file open without delete sharing does: removed, it would take
    // that program's work with it while the next open made a new file. The
    // lock is taken on the file itself, and its name removed only while it
    // still holds that file.
    // Open for writing where it can be, as NFS needs for the lock; a file
    // that cannot be written (read-only, a running program) is read, and on
    // NFS held as HoldAlone says.
    platform::UniqueFd fd(
        ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd && errno != ENOENT && errno != ELOOP)
        fd.reset(
            ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd && (errno == EACCES || errno == EPERM)) {
        // Not even readable: no lock can be asked for, so the name goes as
        // it always did.
        return ::unlink(name.constData()) == 0 ? RemoveDone
               : errno == ENOENT               ? RemoveMissing
                                               : RemoveFailed;
    }
    if (!fd)
        return errno == ENOENT ? RemoveMissing : RemoveFailed;
    if (!filelock::HoldAlone(fd.get(), info.absoluteFilePath()))
        return RemoveFailed;
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd.get(), &locked) != 0)
        return RemoveFailed;
    if (::lstat(name.constData(), &named) != 0)
        return errno == ENOENT ? RemoveMissing : RemoveFailed;
    if (named.st_dev != locked.st_dev || named.st_ino != locked.st_ino)
        return RemoveFailed; // another file took the name meanwhile
    return ::unlink(name.constData()) == 0 ? RemoveDone : RemoveFailed;
}

bool RemoveFileIfExists(const QString& path) {
    if (path.isEmpty())
        return false;
    return RemoveFileForce(path) != RemoveFailed;
}

bool DiskFreeSpace(const QString& folder, double* total, double* free) {
    const std::optional<platform::DiskSpace> space = platform::DiskFreeSpace(folder);
    if (!space)
        return false;
    if (total != nullptr)
        *total = static_cast<double>(space->totalBytes);
    if (free != nullptr)
        *free = static_cast<double>(space->freeBytes);
    return true;
}

bool GetFileVersion(const QString& path, quint64* version) {
    const std::optional<platform::FileVersion> found = platform::ReadFileVersion(path);
    if (!found)
        return false;
    if (version != nullptr)
        *version = found->packed();
    return true;
}

QString AppendChar(const QString& text, char c) {
    return text + QLatin1Char(c);
}

QString ResolvePathIgnoringCase(const QString& folder, const QString& relative) {
    QString resolved = folder;
    bool onDisk = true;
    QString slashed = relative;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString name = part;
        if (onDisk && part != QLatin1String(".") && part != QLatin1String("..") &&
            !QFileInfo::exists(resolved + QLatin1Char('/') + part)) {
            const QStringList entries = QDir(resolved).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            onDisk = false;
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    name = entry;
                    onDisk = true;
                    break;
                }
            }
        }
        resolved += QLatin1Char('/') + name;
    }
    return resolved;
}

} // namespace util
