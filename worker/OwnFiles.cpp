/*
 * Holds one process-wide folder for the program's own files behind a mutex. KeepInPlayersFolder
 * tries to make and close the state folder, then switches to it. Path joins a name to that folder,
 * or to "." while none is set.
 */
#include "worker/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace own_files {

namespace {

QMutex folderMutex;
// Empty: the program folder, the current folder.
QString folder;

QString PlayersStateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative XDG_STATE_HOME falls back to .local/state under the home folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tavro2");
}

} // namespace

void KeepInPlayersFolder() {
    const QString chosen = PlayersStateFolder();
    if (!QDir().mkpath(chosen))
        qWarning("cannot make the folder for the program's own files %s", qPrintable(chosen));
    else if (::chmod(QFile::encodeName(chosen).constData(), 0700) != 0)
        qWarning("cannot close %s to others: %s", qPrintable(chosen), std::strerror(errno));
    // The folder is switched even when it could not be made or closed, so later opens fail there
    // and are logged where the file is opened.
    const QMutexLocker locker(&folderMutex);
    folder = chosen;
}

QString Path(const QString& name) {
    const QMutexLocker locker(&folderMutex);
    return (folder.isEmpty() ? QStringLiteral(".") : folder) + QLatin1Char('/') + name;
}

} // namespace own_files
