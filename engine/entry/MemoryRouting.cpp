// Routes the program's global operator new and delete to the memory manager
// of the engine module "pak.dll" and keeps the module memory counters that
// the engine reads through CryModuleGetMemoryInfo.
//
// On Linux the program's operator new serves every shared library of the
// process as well, and the first allocation comes before main, during the
// start-up of the libraries. The binding therefore happens at that first
// allocation and must not allocate itself: plain buffers, no Qt, no strings.
// Built without TAVRO_MEMORY_ROUTING (sanitizer builds, whose run-time owns
// operator new) only CryModuleGetMemoryInfo is left, reporting zeros.
#include "engine/ModuleMemoryCounters.h"
#include "pakmodule/EngineExports.h"
#include "pakmodule/ModuleMemoryInfo.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <unistd.h>

namespace {

constinit engine::ModuleMemoryCounters counters;

} // namespace

extern "C" __attribute__((visibility("default"))) void
CryModuleGetMemoryInfo(ModuleMemoryInfo* info) {
    if (info != nullptr)
        counters.Fill(*info);
}

#if TAVRO_MEMORY_ROUTING

namespace {

struct MemoryEntries {
    void* slots[std::size(kMemoryExportNames)];
};

constinit std::atomic<bool> bound{false};
constinit MemoryEntries entries{};
constinit CryMallocFn cryMalloc = nullptr;
constinit CryFreeFn cryFree = nullptr;

[[noreturn]] void FailBinding(const char* text) {
    char line[PATH_MAX + 512];
    const int length = std::snprintf(line, sizeof line, "Memory Manager: %s\n", text);
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, line,
                    std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
    }
    ::_exit(1);
}

bool LookUpEntries(void* module) {
    for (std::size_t i = 0; i < std::size(kMemoryExportNames); ++i) {
        entries.slots[i] = ::dlsym(module, kMemoryExportNames[i]);
        if (entries.slots[i] == nullptr)
            return false;
    }
    cryMalloc = reinterpret_cast<CryMallocFn>(entries.slots[0]);
    cryFree = reinterpret_cast<CryFreeFn>(entries.slots[2]);
    return true;
}

// "<folder of the program>/pak.dll"; false when the program's path is unknown.
bool ModuleBesideProgram(char* path, std::size_t size) {
    const ssize_t length = ::readlink("/proc/self/exe", path, size - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return false;
    slash[1] = '\0';
    if (std::strlen(path) + std::strlen(kEngineModuleFileName) + 1 > size)
        return false;
    std::strcat(path, kEngineModuleFileName);
    return true;
}

// Binds at the first allocation, while the process has one thread; ends
// the process when the memory manager cannot be had. Only the program's
// own folder is searched for the module, never the current folder.
void InitMemoryManager() {
    if (bound.exchange(true))
        return;
    counters.Reset();
    if (void* self = ::dlopen(nullptr, RTLD_NOW); self != nullptr && LookUpEntries(self))
        return;
    char path[PATH_MAX];
    if (!ModuleBesideProgram(path, sizeof path))
        FailBinding("Could not find the program's folder");
    // Never unloaded: every block of the program lives in its allocator.
    void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        char text[PATH_MAX + 256];
        const char* reason = ::dlerror();
        std::snprintf(text, sizeof text, "Could not access \"%s\" (check working directory) : %s",
                      path, reason ? reason : "unknown error");
        FailBinding(text);
    }
    if (!LookUpEntries(module))
        FailBinding("failed CryGetProcAddress");
}

void* Allocate(std::size_t size, std::size_t alignment) {
    if (!bound.load(std::memory_order_relaxed))
        InitMemoryManager();
    std::size_t reserved = 0;
    void* block = cryMalloc(size, &reserved, alignment);
    if (block != nullptr)
        counters.CountAllocation(size, reserved);
    return block;
}

// Exhausted memory never hands a null block to code that uses it: the new
// handler gets its chance, then std::bad_alloc.
void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    for (;;) {
        if (void* block = Allocate(size, alignment))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return AllocateOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void Release(void* block) noexcept {
    if (block == nullptr || cryFree == nullptr)
        return;
    counters.CountRelease(cryFree(block, 0));
}

} // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    Release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}

#endif
