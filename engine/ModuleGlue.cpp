/*
 * Records the engine's environment the first time the module presents a system, then routes
 * printf-style log lines and run-time error messages to that environment's log. Both pieces of
 * state are atomics, so the log functions can read them from any thread.
 */
#include "engine/ModuleGlue.h"

#include "pakmodule/EngineEnvironment.h"
#include "pakmodule/ILog.h"
#include "pakmodule/IModuleRegistry.h"
#include "pakmodule/ISystem.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace engine {

namespace {

constexpr int kLogBufferSize = 4096;

std::atomic<EngineEnvironment*> environment{nullptr};
std::atomic<bool> handlersInstalled{false};
// The program's registrations for the engine: it declares none.
const ModuleRegistration* const kRegistrations = nullptr;

} // namespace

void ModuleInitISystem(ISystem* system, int) {
    // Only an environment already taken stops later calls. After a call with a null system, the
    // next call still runs and can take one.
    if (environment.load() != nullptr)
        return;
    handlersInstalled.store(true);
    if (system == nullptr)
        return;
    environment.store(system->GetEnvironment());
    if (IModuleRegistry* registry = system->GetModuleRegistry())
        registry->RegisterModules(kRegistrations);
}

void EngineLog(const char* format, ...) {
    EngineEnvironment* env = environment.load();
    if (env == nullptr || env->log == nullptr || format == nullptr)
        return;
    char text[kLogBufferSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // On an encoding error or cut text, the last byte is forced to end the string before it is
    // logged.
    if (length < 0 || length >= kLogBufferSize)
        text[kLogBufferSize - 1] = '\0';
    env->log->LogF("%s", text);
}

void OnPureCall() {
    EngineLog("%s", "Pure function call");
}

void OnInvalidParameter() {
    EngineLog("%s", "Invalid parameter detected in CRT function");
}

bool RuntimeHandlersInstalled() {
    return handlersInstalled.load();
}

EngineEnvironment* ModuleEnvironment() {
    return environment.load();
}

} // namespace engine
