#pragma once

#include "platform/ProgramElevation.h"

#include <memory>
#include <string>

namespace fetchlet {

// Elevation as a test build may be told to see it (TAVRO_ELEVATION_RECORD):
// every folder needs elevation, and the restart writes the program and then
// each argument, one per line, to the record file instead of starting anything
// (and counts as an elevated copy that ran).
class RecordedElevation final : public platform::ProgramElevation {
public:
    explicit RecordedElevation(std::string recordPath) : recordPath_(std::move(recordPath)) {}

    platform::FolderCheck CheckFolder(const std::string& programFolder) const override;
    platform::ElevatedRun RestartElevated(const std::string& program,
                                          const std::vector<std::string>& arguments) override;

private:
    std::string recordPath_;
};

// The elevation of this build: pkexec, unless a test build is told to record.
std::unique_ptr<platform::ProgramElevation> MakeElevation();

} // namespace fetchlet
