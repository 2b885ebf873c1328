#pragma once

// A stand-in player for tests that run as root: the unprivileged user 65534
// through setpriv (no account of its own is needed), with its runtime folder
// /run/user/65534 as a session would have it, and the stand-in pkexec
// (StandInPkexec.cpp) installed set-user-ID root.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace stand_in {

constexpr uid_t kPlayer = 65534;

// The player's runtime folder, made as a session makes it when it is missing.
inline QString PlayerRunFolder() {
    return QStringLiteral("/run/user/%1").arg(kPlayer);
}

// Makes /run/user/65534 the player's private folder; false (with a failure
// added) when it cannot.
inline bool PreparePlayerRunFolder() {
    ::mkdir("/run", 0755);
    ::mkdir("/run/user", 0755);
    const QByteArray path = QFile::encodeName(PlayerRunFolder());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        ADD_FAILURE() << "cannot make " << path.constData() << ": " << std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::chown(path.constData(), kPlayer, kPlayer) != 0 || ::chmod(path.constData(), 0700) != 0) {
        ADD_FAILURE() << path.constData() << " cannot be the player's folder";
        return false;
    }
    return true;
}

#ifdef STANDIN_PKEXEC
// Copies the stand-in pkexec to `folder`/pkexec, set-user-ID root, and
// answers its path (empty, with a failure added, when it cannot).
inline QString InstallPkexec(const QString& folder) {
    const QString path = folder + QStringLiteral("/pkexec");
    QFile::remove(path);
    const QByteArray bytes = QFile::encodeName(path);
    if (!QFile::copy(QStringLiteral(STANDIN_PKEXEC), path) ||
        ::chown(bytes.constData(), 0, 0) != 0 || ::chmod(bytes.constData(), 04755) != 0) {
        ADD_FAILURE() << "cannot install the stand-in pkexec at " << bytes.constData();
        return {};
    }
    return path;
}
#endif

// The command that runs `command` as the player.
inline QStringList AsPlayer(const QStringList& command) {
    return QStringList{QStringLiteral("--reuid=%1").arg(kPlayer),
                       QStringLiteral("--regid=%1").arg(kPlayer),
                       QStringLiteral("--clear-groups")} +
           command;
}

// Runs `command` as the player with `environment` to its end; its standard
// output, or empty with a failure added when it did not end well.
inline QByteArray RunAsPlayer(const QStringList& command, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/setpriv"), AsPlayer(command));
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "the player's program did not end";
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << "the player's program ended with " << process.exitCode();
    return process.readAllStandardOutput();
}

} // namespace stand_in
