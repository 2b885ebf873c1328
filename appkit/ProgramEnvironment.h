#pragma once

namespace appkit {

// Puts in the environment what the installer and the launcher need there:
// call first thing in main(), before anything starts a thread. Nothing of
// theirs changes the environment afterwards (see platform::StartEnvironment);
// the programs they start get the environment as it was.
void SetProgramEnvironment();

} // namespace appkit
