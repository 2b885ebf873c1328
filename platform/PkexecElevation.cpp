#include "platform/PkexecElevation.h"

#include "platform/DetachedProcess.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool PkexecElevation::NeedsElevation(const QString& programFolder) const {
    // Judged with the effective user and groups, the ones that will create
    // and replace files there. Root passes whatever the permission bits say,
    // as it really can write there.
    const QByteArray path = QFile::encodeName(programFolder);
    if (::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return false;
    qCInfo(lcPlatform, "cannot write the program folder %s: %s", path.constData(),
           std::strerror(errno));
    return true;
}

bool PkexecElevation::RestartElevated(const QString& program, const QStringList& arguments) {
    if (program.isEmpty() || program.contains(QLatin1Char('"'))) {
        qCWarning(lcPlatform) << "refusing to restart the program" << program;
        return false;
    }
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        qCWarning(lcPlatform) << "cannot restart" << program << "elevated: pkexec not found";
        return false;
    }
    // pkexec wants the program by its absolute path.
    QStringList pkexecArguments{QFileInfo(program).absoluteFilePath()};
    pkexecArguments += arguments;
    return StartDetached(pkexec, pkexecArguments, QDir::currentPath());
}

} // namespace platform
