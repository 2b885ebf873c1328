// The module seen from a program: its exports found by name, the memory
// manager's answers, the system with its environment, log and registry.
#include "tests/pakmodule/PakModuleLoader.h"

#include "pakmodule/EngineEnvironment.h"
#include "pakmodule/ILog.h"
#include "pakmodule/IMemoryManager.h"
#include "pakmodule/IModuleRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using ziptest::PakModuleLoader;

// Loads the module and resolves each name in kMemoryExportNames plus the system-creation export;
// when the load itself fails, dlerror's text is attached so the reason shows in the failure.
TEST(ModuleExports, EveryExportIsFoundByName) {
    PakModuleLoader module;
    ASSERT_NE(module.Handle(), nullptr) << ::dlerror();
    for (const char* name : kMemoryExportNames)
        EXPECT_NE(module.Symbol(name), nullptr) << name;
    EXPECT_NE(module.Symbol(kCreateSystemInterfaceName), nullptr);
}

// For each case, the size reported through the out parameter must cover the request, the size
// query must give the same number, and freeing must return it again. Only nonzero alignments check
// the address: for {100, 64} the block's address modulo 64 must be 0. A zero-byte request must
// still yield a non-null block.
TEST(ModuleExports, MallocReportsTheReservedSizeThatFreeGivesBack) {
    PakModuleLoader module;
    auto cryMalloc = reinterpret_cast<CryMallocFn>(module.Symbol("CryMalloc"));
    auto cryFree = reinterpret_cast<CryFreeFn>(module.Symbol("CryFree"));
    auto memSize = reinterpret_cast<CryGetMemSizeFn>(module.Symbol("CryGetMemSize"));
    ASSERT_TRUE(cryMalloc && cryFree && memSize);
    struct Case {
        std::size_t size;
        std::size_t alignment;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 0}, Case{10, 0}, Case{4096, 0}, Case{100, 64}, Case{1 << 20, 4096}}) {
        std::size_t reserved = 0;
        void* block = cryMalloc(c.size, &reserved, c.alignment);
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_GE(reserved, c.size);
        if (c.alignment != 0) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.alignment, 0u);
        }
        // Every requested byte is written before the size is queried; with size 0 nothing is
        // written.
        std::memset(block, 0x5A, c.size);
        EXPECT_EQ(memSize(block, 0), reserved);
        EXPECT_EQ(cryFree(block, 0), reserved) << c.size;
    }
    // Freeing null reports 0 bytes given back.
    EXPECT_EQ(cryFree(nullptr, 0), 0u);
}

TEST(ModuleExports, ReallocKeepsTheContent) {
    PakModuleLoader module;
    auto cryMalloc = reinterpret_cast<CryMallocFn>(module.Symbol("CryMalloc"));
    auto cryRealloc = reinterpret_cast<CryReallocFn>(module.Symbol("CryRealloc"));
    auto cryFree = reinterpret_cast<CryFreeFn>(module.Symbol("CryFree"));
    std::size_t reserved = 0;
    auto* block = static_cast<char*>(cryMalloc(16, &reserved, 0));
    // The 16 bytes are the 15 letters and their terminating NUL, so EXPECT_STREQ after the move
    // also shows the terminator was carried over.
    std::memcpy(block, "fifteen letters", 16);
    // Growing from 16 to 100000 bytes updates reserved through the same out parameter, and the
    // returned pointer replaces the old one.
    block = static_cast<char*>(cryRealloc(block, 100000, &reserved, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(reserved, 100000u);
    EXPECT_STREQ(block, "fifteen letters");
    cryFree(block, 0);
}

TEST(ModuleExports, CrtFunctionsAndTheManagerInterface) {
    PakModuleLoader module;
    auto crtMalloc = reinterpret_cast<CrySystemCrtMallocFn>(module.Symbol("CrySystemCrtMalloc"));
    auto crtSize = reinterpret_cast<CrySystemCrtSizeFn>(module.Symbol("CrySystemCrtSize"));
    auto crtFree = reinterpret_cast<CrySystemCrtFreeFn>(module.Symbol("CrySystemCrtFree"));
    auto manager = reinterpret_cast<CryGetIMemoryManagerInterfaceFn>(
        module.Symbol("CryGetIMemoryManagerInterface"));
    ASSERT_TRUE(crtMalloc && crtSize && crtFree && manager);
    void* block = crtMalloc(50);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(crtSize(block), 50u);
    auto* memoryManager = static_cast<IMemoryManager*>(manager());
    ASSERT_NE(memoryManager, nullptr);
    // The manager interface must report the same block size as the CRT size query does for a block
    // from the CRT allocator.
    EXPECT_EQ(memoryManager->BlockSize(block), crtSize(block));
    EXPECT_TRUE(crtFree(block));
}

TEST(ModuleExports, CreateSystemNeedsARecord) {
    PakModuleLoader module;
    auto create =
        reinterpret_cast<CreateSystemInterfaceFn>(module.Symbol(kCreateSystemInterfaceName));
    ASSERT_NE(create, nullptr);
    // Without a startup record the export returns null instead of a system.
    EXPECT_EQ(create(nullptr, 0), nullptr);
}

TEST(ModuleExports, SystemGivesPaksEnvironmentLogAndRegistry) {
    PakModuleLoader module;
    ISystem* system = module.System();
    ASSERT_NE(system, nullptr);
    EXPECT_NE(system->GetIPak(), nullptr);
    EngineEnvironment* environment = system->GetEnvironment();
    ASSERT_NE(environment, nullptr);
    ASSERT_NE(environment->log, nullptr);
    // The environment's pak pointer must be the very object GetIPak returns.
    EXPECT_EQ(environment->pak, system->GetIPak());

    ILog* log = environment->log;
    const std::size_t before = log->LineCount();
    // The percent sign travels as an argument, so it must reach the stored line as written, and
    // the count grows by exactly one line.
    log->LogF("%s", "100% done");
    ASSERT_EQ(log->LineCount(), before + 1);
    EXPECT_STREQ(log->Line(before), "100% done");
    // An index past the last line yields null.
    EXPECT_EQ(log->Line(before + 1), nullptr);

    ASSERT_NE(system->GetModuleRegistry(), nullptr);
    // RegisterModules must accept both a null list and a list ended by a {nullptr, 0} entry.
    system->GetModuleRegistry()->RegisterModules(nullptr);
    const ModuleRegistration list[] = {{"one", 1}, {nullptr, 0}};
    system->GetModuleRegistry()->RegisterModules(list);
}

} // namespace
