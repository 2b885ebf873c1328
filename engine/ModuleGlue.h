#pragma once

struct EngineEnvironment;
struct ISystem;

namespace engine {

// What a program does when the engine module presents itself through the
// program's exported ModuleInitISystem: the first call installs the
// run-time error handlers and, with a system, takes the engine's
// environment (for its log) and offers the program's registration list
// (none). Later calls change nothing once the environment is taken.
void ModuleInitISystem(ISystem* system, int moduleId);

// Writes one line, printf-style, to the engine's log; silent until the
// environment is taken. The text is cut to 4095 characters and reaches the
// log as text, never as a format.
void EngineLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The run-time error handlers: each writes its line to the engine's log.
// A pure virtual call ends the program after its handler has run.
void OnPureCall();
void OnInvalidParameter();
bool RuntimeHandlersInstalled();

// The engine's environment once taken; null before.
EngineEnvironment* ModuleEnvironment();

} // namespace engine
