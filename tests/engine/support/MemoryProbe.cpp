// A program whose global allocations go to the engine module beside it.
// Prints what its module memory counters say after a few allocations.
#include "pakmodule/ModuleMemoryInfo.h"

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

// Allocates during static initialisation, before main, as libraries do.
const std::string startUpText(64, 's');

int main() {
    std::puts("main");
    ModuleMemoryInfo before{};
    ModuleMemoryInfo after{};
    // The exported entry point, found by name as the engine finds it.
    auto getInfo = reinterpret_cast<void (*)(ModuleMemoryInfo*)>(
        ::dlsym(RTLD_DEFAULT, "CryModuleGetMemoryInfo"));
    if (getInfo == nullptr) {
        std::puts("no CryModuleGetMemoryInfo export");
        return 2;
    }
    getInfo(&before);
    {
        std::vector<std::string> texts;
        for (int i = 0; i < 100; ++i)
            texts.push_back(std::string(100 + i, 'x'));
        auto block = std::make_unique<char[]>(1000);
        block[999] = 1;
    }
    getInfo(&after);
    std::printf("allocations %d\nrequested %lld\nallocated %lld\nfreed %lld\nbefore %d\n",
                after.allocations - before.allocations,
                static_cast<long long>(after.requested - before.requested),
                static_cast<long long>(after.allocated - before.allocated),
                static_cast<long long>(after.freed - before.freed), before.allocations);
    return 0;
}
