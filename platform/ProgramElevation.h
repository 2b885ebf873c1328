#pragma once

#include "platform/FolderAccess.h"

#include <string>
#include <vector>

namespace platform {

// How an elevated restart went.
struct ElevatedRun {
    enum Outcome {
        Ran,     // the elevated copy ran and has ended with `exitCode`
        Refused, // the player declined, or the system did not allow it
        Failed,  // the restart could not be made
    };
    Outcome outcome = Failed;
    int exitCode = 0;
    std::string reason; // Refused, Failed: why, for the player; Ran: a signal that ended it

    // pkexec's way of ending, as a wait status: 126 when the player
    // dismissed or failed the authentication, 127 when the system refused
    // it or the program could not be run; anything else is the elevated
    // program's own end.
    static ElevatedRun FromPkexecStatus(int waitStatus);
    // The end of an elevated copy known to have started, as a wait status:
    // Ran with its exit code, or 128 and the signal when a signal ended it.
    static ElevatedRun FromCopyStatus(int waitStatus);
};

// Called by the elevated copy of a program at its start (a no-op in any other
// process): tells the program that restarted it, which waits for pkexec, that
// the copy runs, so that pkexec's end is taken for the copy's own whatever
// its code. Root only removes a mark the player made in a private folder of
// the player's that both find the same way (OpenElevationMeetingFolder).
void TellElevatedStart();

// The Qt-free form of Elevation (Elevation.h), for programs that link no Qt:
// whether a program living in a folder lacks the rights it needs there, and
// its restart with those rights. Tests put a stand-in in its place.
class ProgramElevation {
public:
    virtual ~ProgramElevation() = default;

    virtual FolderCheck CheckFolder(const std::string& programFolder) const = 0;
    // Starts `program` again with `arguments` (passed on one by one, as
    // given) and administrator rights, and waits until that copy ends.
    virtual ElevatedRun RestartElevated(const std::string& program,
                                        const std::vector<std::string>& arguments) = 0;
};

// Elevation through pkexec, run by the absolute path set in the build
// (TAVRO_PKEXEC_PATH): a program that can write its own folder has the rights
// it needs; one that cannot for lack of rights restarts itself as
// "pkexec /usr/bin/env NAME=value... program arguments", handing the elevated
// copy the session's display and nothing else (ElevatedEnvironment).
// A program that is root already is never restarted (CheckFolderAccess), nor
// one whose file someone other than root could replace (WhyNotRootOnly).
class PkexecProgramElevation final : public ProgramElevation {
public:
    FolderCheck CheckFolder(const std::string& programFolder) const override;
    ElevatedRun RestartElevated(const std::string& program,
                                const std::vector<std::string>& arguments) override;
};

} // namespace platform
