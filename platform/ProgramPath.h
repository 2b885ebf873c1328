#pragma once

#include <QString>

namespace platform {

// Absolute path of the running program's file (from /proc/self/exe).
QString ProgramFilePath();

// Absolute path of the folder that holds the running program.
QString ProgramFolder();

} // namespace platform
