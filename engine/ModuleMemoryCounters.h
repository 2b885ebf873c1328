#pragma once

#include "pakmodule/ModuleMemoryInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace engine {

// The module memory counters of a program: allocations made through its
// global operator new, bytes asked for, bytes the engine's allocator
// reserved and bytes it reported released. Each counter is 32 bits wide
// and wraps; they change only by atomic adds, from any thread.
class ModuleMemoryCounters {
public:
    constexpr ModuleMemoryCounters() = default;

    void Reset();
    void CountAllocation(std::size_t requested, std::size_t reserved);
    void CountRelease(std::size_t released);

    // Fills the record for the engine; its gap is left as the caller had it.
    // Read without a lock: no consistent snapshot while other threads allocate.
    void Fill(ModuleMemoryInfo& info) const;

private:
    std::atomic<std::uint32_t> requested_{0};
    std::atomic<std::uint32_t> allocated_{0};
    std::atomic<std::uint32_t> freed_{0};
    std::atomic<std::uint32_t> allocations_{0};
    // Bytes held by the engine's own strings; no code of the programs makes them.
    std::atomic<std::uint32_t> narrowStringBytes_{0};
    std::atomic<std::uint32_t> wideStringBytes_{0};
};

} // namespace engine
