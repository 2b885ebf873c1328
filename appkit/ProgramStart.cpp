/*
 * Reads the command line into a ProgramStart, makes the program's folder current and checks the
 * launch token. ReadProgramStart must run before EnterProgramFolder, since an argv[0] that holds a
 * "/" is resolved against the current folder.
 */
#include "appkit/ProgramStart.h"

#include "appkit/AppkitLog.h"
#include "appkit/BuildSettings.h"
#include "platform/ProgramPath.h"
#include "platform/RootStart.h"

#include <QFile>
#include <QFileInfo>

namespace appkit {

ProgramStart ReadProgramStart(int argc, const char* const* argv) {
    ProgramStart start;
    // With no argv[0], folder and programFile keep their defaults and only the arguments are read.
    if (argc > 0 && argv[0] != nullptr) {
        // A bare name was found on PATH, not in the current folder: the
        // running file itself tells where it lives.
        const QString argv0 = QFile::decodeName(argv[0]);
        const QFileInfo program(argv0.contains(QLatin1Char('/')) ? argv0
                                                                 : platform::ProgramFilePath());
        start.programFile = program.absoluteFilePath();
        start.folder = program.absoluteDir();
    }
    // Starts at 1 so that argv[0] is not counted among the arguments.
    for (int i = 1; i < argc; ++i)
        start.arguments << QFile::decodeName(argv[i]);
    return start;
}

bool EnterProgramFolder(const ProgramStart& start) {
    if (!QDir::setCurrent(start.folder.absolutePath())) {
        qCWarning(lcAppkit) << "cannot enter the program folder" << start.folder.absolutePath();
        return false;
    }
    // The root preparation runs only once the folder change has succeeded.
    platform::PrepareRootStart();
    return true;
}

bool HasLaunchToken(const QStringList& arguments) {
    // An empty list fails without comparing; arguments after the token are not looked at here.
    return !arguments.isEmpty() && arguments.first() == LaunchToken();
}

} // namespace appkit
