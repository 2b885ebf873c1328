#pragma once

#include <cstddef>

// The engine's memory manager object, as CryGetIMemoryManagerInterface gives it.
struct IMemoryManager {
    // Bytes reserved for a block of the engine's allocator.
    virtual std::size_t BlockSize(const void* block) const = 0;

protected:
    ~IMemoryManager() = default;
};
