#pragma once

// Loads the built module by its full path, as the programs do, and creates
// its system for a test.

#include "pakmodule/EngineExports.h"
#include "pakmodule/IPak.h"
#include "pakmodule/ISystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <vector>

namespace ziptest {

class PakModuleLoader {
public:
    explicit PakModuleLoader(const char* path = PAK_MODULE_PATH)
        : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~PakModuleLoader() {
        if (system_ != nullptr)
            system_->Release(1);
        if (handle_ != nullptr)
            ::dlclose(handle_);
    }
    PakModuleLoader(const PakModuleLoader&) = delete;
    PakModuleLoader& operator=(const PakModuleLoader&) = delete;

    void* Handle() const { return handle_; }
    void* Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

    // The module's system, created on first use with a zeroed record.
    ISystem* System() {
        if (system_ == nullptr) {
            auto create =
                reinterpret_cast<CreateSystemInterfaceFn>(Symbol(kCreateSystemInterfaceName));
            if (create == nullptr) {
                ADD_FAILURE() << "no " << kCreateSystemInterfaceName << ": " << ::dlerror();
                return nullptr;
            }
            const std::vector<unsigned char> record(2664, 0);
            system_ = create(record.data(), record.size());
        }
        return system_;
    }

    IPak* Pak() {
        ISystem* system = System();
        return system ? system->GetIPak() : nullptr;
    }

private:
    void* handle_;
    ISystem* system_ = nullptr;
};

} // namespace ziptest
