#pragma once

struct ILog;
struct IPak;
struct ISystem;

// The engine's environment record. Modules read only its first field, the log.
struct EngineEnvironment {
    ILog* log;
    IPak* pak;
    ISystem* system;
};
