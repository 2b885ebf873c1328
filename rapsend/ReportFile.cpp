/*
 * Reads the crash report named on the command line, but only when its folder is the install folder
 * and its name is a single plain entry there. The file is opened by descriptor without following
 * links, checked to be a regular file within maxBytes, and then read whole. Any refusal returns ok
 * false with a message naming the path.
 */
#include "rapsend/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rapsend {

namespace {

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

bool IsSameFolder(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so two missing folders never
    // compare as the same.
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

ReportFile Refuse(const QString& error) {
    return {false, {}, error};
}

} // namespace

QString InstallFolderOf(const QString& programFolder) {
    // absolutePath gives the parent folder: "/opt/game/bin" yields "/opt/game".
    return QFileInfo(programFolder).absolutePath();
}

ReportFile ReadReportFile(const QString& dir, const QString& upload, const QString& installFolder,
                          std::int64_t maxBytes) {
    const QString path = dir + u'/' + upload;
    if (!IsSameFolder(dir, installFolder))
        return Refuse(QStringLiteral("report folder is not the install folder: %1").arg(path));

    QString name = upload;
    // A single leading "./" is allowed; "././x" still holds a '/' after the strip and is refused.
    if (name.startsWith(u"./"))
        name.remove(0, 2);
    if (!IsPlainFileName(name))
        return Refuse(QStringLiteral("report file name refused: %1").arg(path));

    // Opened without following a link: a link named like the log could
    // otherwise send what it points to. Only a regular file is read.
    const QByteArray local = QFile::encodeName(QDir(installFolder).filePath(name));
    // O_NONBLOCK keeps the open from waiting on a FIFO placed under that name; the regular-file
    // test below then refuses it.
    const int fd = ::open(local.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ELOOP is the error O_NOFOLLOW gives when the last part is a link.
        if (errno == ELOOP)
            return Refuse(QStringLiteral("report file is a link: %1").arg(path));
        return Refuse(path);
    }
    QFile file;
    // On success QFile owns fd and closes it on every later return; only this failure closes it by
    // hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Refuse(path);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Refuse(QStringLiteral("report file is not a regular file: %1").arg(path));
    const qint64 size = static_cast<qint64>(status.st_size);
    if (size > maxBytes)
        return Refuse(
            QStringLiteral("report file larger than %1 bytes: %2").arg(maxBytes).arg(path));

    ReportFile report;
    report.contents.resize(static_cast<std::size_t>(size));
    // The size comes from fstat; the resize below trims the contents to the count actually read,
    // in case the file shrank in between.
    const qint64 read = size == 0 ? 0 : file.read(report.contents.data(), size);
    if (read < 0)
        return Refuse(QStringLiteral("reading failed: %1: %2").arg(path, file.errorString()));
    report.contents.resize(static_cast<std::size_t>(read));
    report.ok = true;
    return report;
}

} // namespace rapsend
