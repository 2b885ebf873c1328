#pragma once

class ovlauncher;

// Test and demo builds: when TAVRO_START_REPORT names a file, the launcher
// appends "<event> <milliseconds since the process started>" to it the first
// time each of these happens: "shown" (the window is up and the event loop
// runs), "first-signal" (the first signal of the worker reached the
// window), "ready" (the game is ready). bench/launcher_start reads it.
namespace start_report {

void Watch(ovlauncher& window);

} // namespace start_report
