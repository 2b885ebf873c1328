#pragma once

#include "pakmodule/IModuleRegistry.h"

#include <atomic>
#include <cstddef>

namespace pakmodule {

// Takes modules' registration lists; the stand-in only counts the entries.
class ModuleRegistry final : public IModuleRegistry {
public:
    void RegisterModules(const ModuleRegistration* list) override;
    std::size_t Registered() const { return registered_; }

private:
    std::atomic<std::size_t> registered_{0};
};

} // namespace pakmodule
