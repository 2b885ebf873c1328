#pragma once

namespace platform {
class NamedMutex;
}

// The run mutex "Tavro2" of the patch run and the file check. The process
// keeps at most one handle that took the name: a run that finds the name
// taken by another program runs on without holding it.
//
// The start-up probe hands its handle over, so that the name is never free
// between the probe and the worker: a handle that took the name goes to the
// first run, which owns it from then on and lets go of it as its own; a
// handle that found the name taken stays, owning nothing, until the program
// lets go of the name or ends.
class RunMutex {
public:
    static constexpr char kName[] = "Tavro2";

    // Takes the mutex unless a run of this process holds it already (the file
    // check nested in a patch run then leaves it to the run); the handle the
    // probe took is this process's own and becomes the run's.
    RunMutex();
    ~RunMutex();
    RunMutex(const RunMutex&) = delete;
    RunMutex& operator=(const RunMutex&) = delete;

    // Lets go of the handle this object took (a held handle of an outer run stays).
    void Close();

    // Whether this process holds the mutex now.
    static bool IsHeld();

    // Keeps the start-up probe's handle as described above.
    static void KeepProbeHandle(platform::NamedMutex handle);

    // Lets go of every handle of this process, before a program is started
    // that takes the name itself. No run may be going on.
    static void LetGo();

    // From now on, no run of this process takes the name: the folder writer
    // works for a program of the player's, which holds it in the player's
    // session.
    static void LeaveToThePlayer();

private:
    bool m_owner = false;
};
