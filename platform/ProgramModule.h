#pragma once

#include <QString>

// The programs' own modules ("ovwebview.so", "ovtorrent.so"): shared
// libraries beside the program that it loads when it first needs them, rather
// than linking them and loading them before its first line runs.
namespace platform {

// `fileName` beside the program; when there is none there and `builtPath` is
// given (test and demo builds: where the build put it), `builtPath`.
QString ProgramModulePath(const char* fileName, const char* builtPath);

// Loads the module at `path`, which then stays loaded, and returns its
// exported function `entryName`; null when either fails, with the reason in
// *why.
void* ProgramModuleEntry(const QString& path, const char* entryName, QString* why);

} // namespace platform
