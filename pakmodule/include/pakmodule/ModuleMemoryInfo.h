#pragma once

#include <cstddef>
#include <cstdint>

// The record that a program's CryModuleGetMemoryInfo fills for the engine:
// 40 bytes, little-endian. `gap` is never written.
struct ModuleMemoryInfo {
    std::int64_t requested;
    std::int64_t allocated;
    std::int64_t freed;
    std::int32_t allocations;
    std::int32_t gap;
    std::uint64_t stringBytes;
};

static_assert(sizeof(ModuleMemoryInfo) == 40);
static_assert(offsetof(ModuleMemoryInfo, requested) == 0);
static_assert(offsetof(ModuleMemoryInfo, allocated) == 8);
static_assert(offsetof(ModuleMemoryInfo, freed) == 16);
static_assert(offsetof(ModuleMemoryInfo, allocations) == 24);
static_assert(offsetof(ModuleMemoryInfo, stringBytes) == 32);
