// The entry points that a program exports for the engine module to call,
// and the pure-virtual-call hook of the C++ run-time library.
#include "engine/ModuleGlue.h"

#include <cstdlib>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void ModuleInitISystem(ISystem* system,
                                                                         int moduleId) {
    engine::ModuleInitISystem(system, moduleId);
}

// Replaces the run-time library's handler: once the engine has installed the
// program's handlers, a pure virtual call is written to the engine's log
// before the program ends as it would anyway.
extern "C" [[noreturn]] void __cxa_pure_virtual() {
    if (engine::RuntimeHandlersInstalled())
        engine::OnPureCall();
    static const char message[] = "pure virtual method called\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    std::abort();
}
