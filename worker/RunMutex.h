#pragma once

// The run mutex "Tavro2" of the patch run and the file check. The process
// keeps at most one handle: a run that finds the name taken by another
// program runs on without holding it.
class RunMutex {
public:
    // Takes the mutex unless this process holds it already; the file check
    // nested in a patch run then keeps the run's handle and leaves it to the run.
    RunMutex();
    ~RunMutex();
    RunMutex(const RunMutex&) = delete;
    RunMutex& operator=(const RunMutex&) = delete;

    // Lets go of the handle this object took (a held handle of an outer run stays).
    void Close();

    // Whether this process holds the mutex now.
    static bool IsHeld();

private:
    bool m_owner = false;
};
