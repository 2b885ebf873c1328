#pragma once

#include <cstddef>

struct ISystem;
struct ModuleMemoryInfo;

// Functions that the engine module "pak.dll" exports by name.
extern "C" {
using CryMallocFn = void* (*)(std::size_t size, std::size_t* reserved, std::size_t alignment);
using CryReallocFn = void* (*)(void* block, std::size_t size, std::size_t* reserved,
                               std::size_t alignment);
using CryFreeFn = std::size_t (*)(void* block, std::size_t alignment);
using CryGetMemSizeFn = std::size_t (*)(void* block, std::size_t size);
using CrySystemCrtMallocFn = void* (*)(std::size_t size);
using CrySystemCrtSizeFn = std::size_t (*)(void* block);
using CrySystemCrtFreeFn = bool (*)(void* block);
using CryGetIMemoryManagerInterfaceFn = void* (*)();
// `initRecord` points to the engine initialisation record, `size` its length.
using CreateSystemInterfaceFn = ISystem* (*)(const void* initRecord, std::size_t size);

// Functions that a program exports for the engine module to call.
using ModuleInitISystemFn = void (*)(ISystem* system, int moduleId);
using CryModuleGetMemoryInfoFn = void (*)(ModuleMemoryInfo* info);
}

// File name of the engine module beside the programs.
inline constexpr const char* kEngineModuleFileName = "pak.dll";

// The memory manager exports, in the order the programs look them up.
inline constexpr const char* kMemoryExportNames[] = {
    "CryMalloc",          "CryRealloc",       "CryFree",          "CryGetMemSize",
    "CrySystemCrtMalloc", "CrySystemCrtSize", "CrySystemCrtFree", "CryGetIMemoryManagerInterface",
};
inline constexpr const char* kCreateSystemInterfaceName = "CreateSystemInterface";
