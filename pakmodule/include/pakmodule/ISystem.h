#pragma once

struct EngineEnvironment;
struct IModuleRegistry;
struct IPak;

// The engine system that CreateSystemInterface hands out.
struct ISystem {
    // Destroys the system (the argument is 1); its pak interface goes with it.
    virtual void Release(int reason) = 0;
    virtual EngineEnvironment* GetEnvironment() = 0;
    // The pak file system; null when the system has none.
    virtual IPak* GetIPak() = 0;
    virtual IModuleRegistry* GetModuleRegistry() = 0;

protected:
    ~ISystem() = default;
};
