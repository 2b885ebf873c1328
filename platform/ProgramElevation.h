#pragma once

#include "platform/FolderAccess.h"

#include <string>

namespace platform {

// Whether a program living in a folder can write it, needs the folder writer
// for it, or must be told why neither works (CheckFolderAccess); for programs
// that link no Qt. Tests put a stand-in in its place.
class ProgramElevation {
public:
    virtual ~ProgramElevation() = default;

    virtual FolderCheck CheckFolder(const std::string& programFolder) const = 0;
};

// The check of this system (CheckFolderAccess): a program that is root
// already never needs the writer, nor is it offered where someone other than
// root could change the way to the folder (WhyNotRootOnly).
class PkexecProgramElevation final : public ProgramElevation {
public:
    FolderCheck CheckFolder(const std::string& programFolder) const override;
};

} // namespace platform
