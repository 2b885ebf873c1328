#include "platform/PkexecElevation.h"

#include "platform/ProgramElevation.h"

#include <QFile>

#include <string>
#include <vector>

namespace platform {

bool PkexecElevation::NeedsElevation(const QString& programFolder) const {
    return PkexecProgramElevation().NeedsElevation(QFile::encodeName(programFolder).toStdString());
}

bool PkexecElevation::RestartElevated(const QString& program, const QStringList& arguments) {
    std::vector<std::string> vector;
    vector.reserve(static_cast<size_t>(arguments.size()));
    for (const QString& argument : arguments)
        vector.push_back(argument.toLocal8Bit().toStdString());
    return PkexecProgramElevation().RestartElevated(QFile::encodeName(program).toStdString(),
                                                    vector);
}

} // namespace platform
