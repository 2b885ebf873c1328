/*
 * Builds a zeroed record of the form's length, with a byte of 1 at each switch offset.
 */
#include "engine/EngineInitRecord.h"

namespace engine {

std::vector<unsigned char> EngineInitRecord::Build(ProgramForm form) {
    std::vector<unsigned char> record(
        form == ProgramForm::Launcher ? kLauncherSize : kInstallerSize, 0);
    for (std::size_t offset : kSwitchOffsets)
        record[offset] = 1;
    return record;
}

} // namespace engine
