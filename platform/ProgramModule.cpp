/*
 * Finds a program module's file and gets an exported function from it. ProgramModulePath chooses
 * the file, and ProgramModuleEntry loads it with QLibrary and resolves the entry.
 */
#include "platform/ProgramModule.h"

#include "platform/ProgramPath.h"

#include <QFileInfo>
#include <QLibrary>

namespace platform {

QString ProgramModulePath(const char* fileName, const char* builtPath) {
    const QString beside = ProgramFolder() + QLatin1Char('/') + QString::fromUtf8(fileName);
    // The file beside the program wins whenever it exists. builtPath is used only when it is given
    // and that file is missing.
    if (builtPath != nullptr && !QFileInfo::exists(beside))
        return QString::fromUtf8(builtPath);
    return beside;
}

// `why` must not be null, since each failure writes to it.
void* ProgramModuleEntry(const QString& path, const char* entryName, QString* why) {
    QLibrary library(path);
    if (!library.load()) {
        *why =
            QStringLiteral("the module %1 cannot be loaded: %2").arg(path, library.errorString());
        return nullptr;
    }
    // The library stays loaded: QLibrary unloads only when asked to.
    void* const entry = reinterpret_cast<void*>(library.resolve(entryName));
    if (entry == nullptr)
        *why = QStringLiteral("the module %1 has no entry %2").arg(path, QLatin1String(entryName));
    return entry;
}

} // namespace platform
