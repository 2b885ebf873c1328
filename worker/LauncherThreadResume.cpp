#include "worker/LauncherThread.h"

#include <QFile>
#include <QSaveFile>

namespace {

QString ResumeFilePath(const QDir& installFolder) {
    return installFolder.absolutePath() + QStringLiteral("/resume.dat");
}

} // namespace

bool LauncherThread::ReadResumeFile(const QDir& installFolder, quint64* version) {
    const QString path = ResumeFilePath(installFolder);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("%1 파일 열기가 실패하였습니다").arg(path));
        return false;
    }
    // A checkpoint exists only because a step was cut off, and that step may
    // already have replaced the client with a newer one: a checkpoint that is
    // empty or not a number reads as 0, a full installation, never as the
    // client's version.
    const QByteArray content = file.read(64).trimmed();
    bool ok = !content.isEmpty();
    for (const char c : content)
        ok = ok && c >= '0' && c <= '9';
    quint64 value = ok ? content.toULongLong(&ok) : 0;
    if (!ok) {
        WriteLog(QStringLiteral("%1 holds no version; read as 0").arg(path));
        value = 0;
    }
    *version = value;
    return true;
}

bool LauncherThread::WriteResumeFile(const QDir& installFolder, quint64 version) {
    // Written beside and renamed over the old one, so a crash never leaves an
    // empty or half-written checkpoint.
    const QString path = ResumeFilePath(installFolder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(version)) < 0 ||
        !file.commit()) {
        WriteLog(QStringLiteral("%1 파일 열기가 실패하였습니다").arg(path));
        return false;
    }
    return true;
}

void LauncherThread::RemoveResumeFile(const QDir& installFolder) {
    QFile::remove(ResumeFilePath(installFolder));
}
