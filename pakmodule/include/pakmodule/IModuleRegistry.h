#pragma once

#include <cstdint>

// One entry of a module's registration list; the programs declare none.
struct ModuleRegistration {
    const char* name;
    std::uint32_t moduleId;
};

// Takes the registration list that a module offers the engine.
struct IModuleRegistry {
    // `list` ends with an entry whose name is null; a null list registers nothing.
    virtual void RegisterModules(const ModuleRegistration* list) = 0;

protected:
    ~IModuleRegistry() = default;
};
