/*
 * Finds the running program's file and folder through the /proc/self/exe link. Both give an empty
 * text when the link cannot be read.
 */
#include "platform/ProgramPath.h"

#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace platform {

QString ProgramFilePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating NUL, so the returned length bounds the text.
    if (length <= 0)
        return {};
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}

QString ProgramFolder() {
    const QString path = ProgramFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

} // namespace platform
