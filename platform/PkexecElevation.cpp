/*
 * Adapts PkexecProgramElevation to Qt strings. Paths become file-system bytes through
 * QFile::encodeName and arguments through toLocal8Bit. A new PkexecProgramElevation does the work
 * on each call.
 */
#include "platform/PkexecElevation.h"

#include <QFile>

#include <string>
#include <vector>

namespace platform {

FolderCheck PkexecElevation::CheckFolder(const QString& programFolder) const {
    return PkexecProgramElevation().CheckFolder(QFile::encodeName(programFolder).toStdString());
}

ElevatedRun PkexecElevation::RestartElevated(const QString& program, const QStringList& arguments) {
    std::vector<std::string> vector;
    vector.reserve(static_cast<size_t>(arguments.size()));
    for (const QString& argument : arguments)
        vector.push_back(argument.toLocal8Bit().toStdString());
    return PkexecProgramElevation().RestartElevated(QFile::encodeName(program).toStdString(),
                                                    vector);
}

} // namespace platform
