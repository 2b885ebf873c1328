#pragma once

#include <string>
#include <vector>

namespace platform {

// The Qt-free form of Elevation (Elevation.h), for programs that link no Qt:
// whether a program living in a folder lacks the rights it needs there, and
// its restart with those rights. Tests put a stand-in in its place.
class ProgramElevation {
public:
    virtual ~ProgramElevation() = default;

    virtual bool NeedsElevation(const std::string& programFolder) const = 0;
    // Starts `program` again with `arguments` (passed on one by one, as
    // given) and administrator rights; true when the restart was handed to
    // the system.
    virtual bool RestartElevated(const std::string& program,
                                 const std::vector<std::string>& arguments) = 0;
};

// Elevation through pkexec, as PkexecElevation: a program that can write its
// own folder has the rights it needs; one that cannot restarts itself through
// pkexec (looked up on PATH).
class PkexecProgramElevation final : public ProgramElevation {
public:
    bool NeedsElevation(const std::string& programFolder) const override;
    bool RestartElevated(const std::string& program,
                         const std::vector<std::string>& arguments) override;
};

} // namespace platform
