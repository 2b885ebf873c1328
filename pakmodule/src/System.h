#pragma once

#include "pakmodule/EngineEnvironment.h"
#include "pakmodule/ISystem.h"
#include "pakmodule/src/Log.h"
#include "pakmodule/src/ModuleRegistry.h"
#include "pakmodule/src/Pak.h"

namespace pakmodule {

// The engine system: its log, its pak file system and its module registry.
// It destroys itself in Release.
class System final : public ISystem {
public:
    // `offerPak` false makes GetIPak give null (a system without paks).
    explicit System(bool offerPak);

    void Release(int reason) override;
    EngineEnvironment* GetEnvironment() override { return &environment_; }
    IPak* GetIPak() override { return offerPak_ ? &pak_ : nullptr; }
    IModuleRegistry* GetModuleRegistry() override { return &registry_; }

private:
    bool offerPak_;
    Log log_;
    Pak pak_;
    ModuleRegistry registry_;
    EngineEnvironment environment_;
};

} // namespace pakmodule
