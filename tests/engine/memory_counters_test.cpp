// The module memory counters' arithmetic and the record the engine reads.
#include "engine/ModuleMemoryCounters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using engine::ModuleMemoryCounters;

// Prefilling with 0xA5 means any byte Fill does not write keeps that pattern and cannot pass as
// zero by chance.
ModuleMemoryInfo Filled(const ModuleMemoryCounters& counters) {
    ModuleMemoryInfo info;
    std::memset(&info, 0xA5, sizeof info);
    counters.Fill(info);
    return info;
}

// Each case feeds (requested, reserved) pairs and release sizes, then checks the totals Fill
// reports; stringBytes is never counted and must read 0.
TEST(ModuleMemoryCounters, AddsUpRequestsReservationsAndReleases) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> allocations; // requested, reserved
        std::vector<std::size_t> releases;
        std::int64_t requested, allocated, freed;
        std::int32_t count;
    };
    // The totals behave as 32-bit counts read as signed: 0x80000000 shows as -2147483648 and
    // 0x80000010 as -2147483632, and 0xFFFFFFFF + 2 wraps to 1 while releases of 0xFFFFFFFF + 3
    // wrap to 2.
    const Case cases[] = {
        {"nothing", {}, {}, 0, 0, 0, 0},
        {"two blocks, one freed", {{10, 16}, {20, 32}}, {16}, 30, 48, 16, 2},
        {"an empty request counts", {{0, 16}}, {}, 0, 16, 0, 1},
        {"past 2^31 shows negative",
         {{0x80000000u, 0x80000010u}},
         {0x7FFFFFFFu},
         -2147483648LL,
         -2147483632LL,
         2147483647LL,
         1},
        {"wraps at 32 bits", {{0xFFFFFFFFu, 0xFFFFFFFFu}, {2, 2}}, {0xFFFFFFFFu, 3}, 1, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleMemoryCounters counters;
        for (const auto& [requested, reserved] : c.allocations)
            counters.CountAllocation(requested, reserved);
        for (std::size_t released : c.releases)
            counters.CountRelease(released);
        const ModuleMemoryInfo info = Filled(counters);
        EXPECT_EQ(info.requested, c.requested);
        EXPECT_EQ(info.allocated, c.allocated);
        EXPECT_EQ(info.freed, c.freed);
        EXPECT_EQ(info.allocations, c.count);
        EXPECT_EQ(info.stringBytes, 0u);
    }
}

// Fill writes requested at byte 0 and allocated at byte 8, both little-endian, and must leave
// bytes 28 to 31 as they were; Reset then brings every total back to 0.
TEST(ModuleMemoryCounters, FillLeavesTheGapAndResetClears) {
    ModuleMemoryCounters counters;
    counters.CountAllocation(10, 16);
    counters.CountRelease(16);
    unsigned char raw[sizeof(ModuleMemoryInfo)];
    std::memset(raw, 0xA5, sizeof raw);
    ModuleMemoryInfo info;
    std::memcpy(&info, raw, sizeof info);
    counters.Fill(info);
    unsigned char after[sizeof(ModuleMemoryInfo)];
    std::memcpy(after, &info, sizeof after);
    for (std::size_t offset = 28; offset < 32; ++offset)
        EXPECT_EQ(after[offset], 0xA5) << offset;
    // With requested 10 and reserved 16, the low bytes at offsets 0 and 8 read 10 and 16.
    EXPECT_EQ(after[0], 10); // little-endian requested
    EXPECT_EQ(after[8], 16);

    counters.Reset();
    const ModuleMemoryInfo cleared = Filled(counters);
    EXPECT_EQ(cleared.requested, 0);
    EXPECT_EQ(cleared.allocated, 0);
    EXPECT_EQ(cleared.freed, 0);
    EXPECT_EQ(cleared.allocations, 0);
}

// Eight threads each make 10000 paired calls, so the expected totals are 80000 allocations, 240000
// requested and 640000 allocated and freed; any update lost to a race would lower them.
TEST(ModuleMemoryCounters, NoCountIsLostBetweenThreads) {
    ModuleMemoryCounters counters;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&counters] {
            for (int i = 0; i < 10000; ++i) {
                counters.CountAllocation(3, 8);
                counters.CountRelease(8);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const ModuleMemoryInfo info = Filled(counters);
    EXPECT_EQ(info.allocations, 80000);
    EXPECT_EQ(info.requested, 240000);
    EXPECT_EQ(info.allocated, 640000);
    EXPECT_EQ(info.freed, 640000);
}

} // namespace
