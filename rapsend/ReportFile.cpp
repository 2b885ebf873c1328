#include "rapsend/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rapsend {

namespace {

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

bool IsSameFolder(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

ReportFile Refuse(const QString& error) {
    return {false, {}, error};
}

} // namespace

QString InstallFolderOf(const QString& programFolder) {
    return QFileInfo(programFolder).absolutePath();
}

ReportFile ReadReportFile(const QString& dir, const QString& upload, const QString& installFolder,
                          std::int64_t maxBytes) {
    const QString path = dir + u'/' + upload;
    if (!IsSameFolder(dir, installFolder))
        return Refuse(QStringLiteral("report folder is not the install folder: %1").arg(path));

    QString name = upload;
    if (name.startsWith(u"./"))
        name.remove(0, 2);
    if (!IsPlainFileName(name))
        return Refuse(QStringLiteral("report file name refused: %1").arg(path));

    const QFileInfo info(QDir(installFolder).filePath(name));
    if (info.exists() && !info.isFile())
        return Refuse(QStringLiteral("report file is not a regular file: %1").arg(path));

    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Refuse(path);
    const qint64 size = file.size();
    if (size > maxBytes)
        return Refuse(
            QStringLiteral("report file larger than %1 bytes: %2").arg(maxBytes).arg(path));

    ReportFile report;
    report.contents.resize(static_cast<std::size_t>(size));
    const qint64 read = size == 0 ? 0 : file.read(report.contents.data(), size);
    if (read < 0)
        return Refuse(QStringLiteral("reading failed: %1: %2").arg(path, file.errorString()));
    report.contents.resize(static_cast<std::size_t>(read));
    report.ok = true;
    return report;
}

} // namespace rapsend
