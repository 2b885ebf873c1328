/*
 * Gives the work folder text, the client and mini downloader paths, and sets execute bits on a
 * program. The paths depend on the current directory at call time, so callers need it set to the
 * work folder first.
 */
#include "launcherapp/WorkFolder.h"

#include "worker/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace work_folder {

namespace {
Q_LOGGING_CATEGORY(lcWorkFolder, "tavro.launcher")
}

QString Text() {
    static const QString text = QStringLiteral("./");
    return text;
}

QString ClientName() {
    return QStringLiteral("Bin32/tavro2main.exe");
}

QString ClientProgram() {
    // The lookup ignores letter case, so the client is found even if its stored name differs in
    // case from ClientName.
    return util::ResolvePathIgnoringCase(QDir::currentPath(), ClientName());
}

QString MiniDownloaderProgram() {
    return QDir::current().absoluteFilePath(QStringLiteral("tavro2.exe"));
}

bool MakeExecutable(const QString& program) {
    // A missing file returns false without logging a warning.
    if (!QFileInfo::exists(program))
        return false;
    const QFileDevice::Permissions permissions = QFile::permissions(program);
    const QFileDevice::Permissions wanted = permissions | QFileDevice::ExeOwner |
                                            QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther;
    // If every execute bit is already set, no permission write is attempted.
    if (permissions == wanted)
        return true;
    if (!QFile::setPermissions(program, wanted)) {
        qCWarning(lcWorkFolder) << "cannot make" << program << "executable";
        return false;
    }
    return true;
}

} // namespace work_folder
