/*
 * PkexecProgramElevation's check, passed straight on to CheckFolderAccess.
 */
#include "platform/ProgramElevation.h"

namespace platform {

FolderCheck PkexecProgramElevation::CheckFolder(const std::string& programFolder) const {
    return CheckFolderAccess(programFolder);
}

} // namespace platform
