#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace appkit {

// What the installer and the launcher learn from their command line before
// anything else is built.
struct ProgramStart {
    QDir folder;           // the absolute folder that holds the program file
    QString programFile;   // the program file's absolute path
    QStringList arguments; // argv[1] to argv[argc-1], decoded as the local encoding (UTF-8)
};

// Reads argv[0] (resolved against the current folder, which must not have
// changed yet; a bare name without "/" was found on PATH, so the running
// program file is taken instead) and the arguments. Byte sequences that are not valid in the
// local encoding are kept as Qt's file-name decoding does.
ProgramStart ReadProgramStart(int argc, const char* const* argv);

// Makes the program folder the current folder; every relative path of the
// program and its worker ("./ovlauncher.log", "launcher/", ...) is resolved
// against it; as root, sets the umask (PrepareRootStart). False (and logged)
// when it cannot.
bool EnterProgramFolder(const ProgramStart& start);

// True when the first argument equals the launch token exactly.
bool HasLaunchToken(const QStringList& arguments);

} // namespace appkit
