/*
 * Counts module allocations in 32-bit relaxed atomics and converts them to the engine's memory
 * record on request.
 */
#include "engine/ModuleMemoryCounters.h"

namespace engine {

namespace {

std::int64_t SignExtended(const std::atomic<std::uint32_t>& counter) {
    // The wrapped 32-bit value is read as signed before widening, so a requested_ of 3,000,000,000
    // is reported as -1,294,967,296.
    return static_cast<std::int32_t>(counter.load(std::memory_order_relaxed));
}

} // namespace

void ModuleMemoryCounters::Reset() {
    // The two string counters are not cleared here.
    for (std::atomic<std::uint32_t>* counter : {&requested_, &allocated_, &freed_, &allocations_})
        counter->store(0, std::memory_order_relaxed);
}

void ModuleMemoryCounters::CountAllocation(std::size_t requested, std::size_t reserved) {
    allocated_.fetch_add(static_cast<std::uint32_t>(reserved), std::memory_order_relaxed);
    requested_.fetch_add(static_cast<std::uint32_t>(requested), std::memory_order_relaxed);
    allocations_.fetch_add(1, std::memory_order_relaxed);
}

void ModuleMemoryCounters::CountRelease(std::size_t released) {
    freed_.fetch_add(static_cast<std::uint32_t>(released), std::memory_order_relaxed);
}

void ModuleMemoryCounters::Fill(ModuleMemoryInfo& info) const {
    info.requested = SignExtended(requested_);
    info.allocated = SignExtended(allocated_);
    info.freed = SignExtended(freed_);
    info.allocations = static_cast<std::int32_t>(allocations_.load(std::memory_order_relaxed));
    // The two string counters are summed in 32 bits, so the total wraps like the other counters.
    info.stringBytes =
        static_cast<std::uint32_t>(narrowStringBytes_.load(std::memory_order_relaxed) +
                                   wideStringBytes_.load(std::memory_order_relaxed));
}

} // namespace engine
