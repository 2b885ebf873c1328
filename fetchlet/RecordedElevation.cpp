/*
 * Replaces pkexec elevation in test builds: every folder is reported as needing elevation, and a
 * restart only writes its command line to a record file that a test can read. MakeElevation picks
 * this recorder only when the build defines TAVRO_TEST_BUILD and TAVRO_ELEVATION_RECORD is set and
 * not empty.
 */
#include "fetchlet/RecordedElevation.h"

#include <cstdlib>
#include <fstream>

namespace fetchlet {

platform::FolderCheck RecordedElevation::CheckFolder(const std::string&) const {
    return {platform::FolderAccess::NeedsElevation, {}};
}

platform::ElevatedRun
RecordedElevation::RestartElevated(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    // Truncating keeps only the latest restart in the record: one line for the program, then one
    // line per argument.
    std::ofstream record(recordPath_, std::ios::trunc);
    record << program << '\n';
    for (const std::string& argument : arguments)
        record << argument << '\n';
    platform::ElevatedRun run;
    // The stream's state after every write decides the outcome, so a failed open or write reports
    // Failed and names the path.
    run.outcome = record ? platform::ElevatedRun::Ran : platform::ElevatedRun::Failed;
    if (!record)
        run.reason = "cannot write " + recordPath_;
    return run;
}

std::unique_ptr<platform::ProgramElevation> MakeElevation() {
#ifdef TAVRO_TEST_BUILD
    if (const char* record = std::getenv("TAVRO_ELEVATION_RECORD"); record && *record)
        return std::make_unique<RecordedElevation>(record);
#endif
    return std::make_unique<platform::PkexecProgramElevation>();
}

} // namespace fetchlet
