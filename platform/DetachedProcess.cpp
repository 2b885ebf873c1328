/*
 * Turns Qt strings into the byte strings StartDetachedProgram takes, and its process id and reason
 * back into Qt types.
 */
#include "platform/DetachedProcess.h"

#include "platform/ProcessStart.h"

#include <QFile>

#include <string>
#include <vector>

namespace platform {

namespace {

using StartFunction = bool (*)(const std::string&, const std::vector<std::string>&,
                               const std::string&, long long*, std::string*);

bool Start(StartFunction start, const QString& program, const QStringList& arguments,
           const QString& workingDir, qint64* pid, QString* error) {
    std::vector<std::string> vector;
    vector.reserve(static_cast<size_t>(arguments.size()));
    // Arguments use the local 8-bit encoding, while the program and folder go through
    // QFile::encodeName, the file-name encoding.
    for (const QString& argument : arguments)
        vector.push_back(argument.toLocal8Bit().toStdString());
    // Stays -1 unless the start routine sets it; pid and error are written only when not null, pid
    // only on success and error only on failure.
    long long started = -1;
    std::string reason;
    if (!start(QFile::encodeName(program).toStdString(), vector,
               QFile::encodeName(workingDir).toStdString(), &started, &reason)) {
        if (error)
            *error = QString::fromLocal8Bit(reason);
        return false;
    }
    if (pid)
        *pid = started;
    return true;
}

} // namespace

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingDir,
                   qint64* pid, QString* error) {
    return Start(&StartDetachedProgram, program, arguments, workingDir, pid, error);
}

} // namespace platform
