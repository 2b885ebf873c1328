// The program's side of ModuleInitISystem and the engine log it feeds.
#include "engine/ModuleGlue.h"
#include "pakmodule/EngineEnvironment.h"
#include "pakmodule/EngineExports.h"
#include "pakmodule/ILog.h"
#include "pakmodule/ISystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

// Two systems of the real module that live for the whole test program, as
// the engine outlives the modules it initialises.
class EngineSystems {
public:
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the module's symbols from
    // serving other libraries.
    EngineSystems() : handle_(::dlopen(PAK_MODULE_FOLDER "/pak.dll", RTLD_NOW | RTLD_LOCAL)) {
        auto create = reinterpret_cast<CreateSystemInterfaceFn>(
            handle_ ? ::dlsym(handle_, kCreateSystemInterfaceName) : nullptr);
        // Both systems are made from a zero-filled record of 2664 bytes, the length the binding
        // test expects for the Installer form.
        const std::vector<unsigned char> record(2664, 0);
        if (create) {
            first = create(record.data(), record.size());
            // Two separate systems, each with its own environment and log, let the tests tell
            // which one ModuleInitISystem kept.
            second = create(record.data(), record.size());
        }
    }
    // Each system is released before the library is closed, since its code lives in that library.
    ~EngineSystems() {
        if (first)
            first->Release(1);
        if (second)
            second->Release(1);
        if (handle_)
            ::dlclose(handle_);
    }
    EngineSystems(const EngineSystems&) = delete;
    EngineSystems& operator=(const EngineSystems&) = delete;

    ISystem* first = nullptr;
    ISystem* second = nullptr;

private:
    void* handle_;
};

// A function-local static is built on first use and destroyed at program exit, so both systems
// outlive every test and all tests share them.
EngineSystems& Systems() {
    static EngineSystems systems;
    return systems;
}

ILog* LogOf(ISystem* system) {
    return system->GetEnvironment()->log;
}

std::string LastLine(ISystem* system) {
    ILog* log = LogOf(system);
    // Returns an empty string when the log has no lines yet.
    return log->LineCount() ? log->Line(log->LineCount() - 1) : std::string();
}

TEST(ModuleEntry, TheFirstCallWithASystemWins) {
    ISystem* first = Systems().first;
    ISystem* second = Systems().second;
    ASSERT_TRUE(first && second);
    // This branch runs only when no earlier test in this process has bound an environment, since
    // the binding is process-wide and the test order is not fixed.
    if (engine::ModuleEnvironment() == nullptr) { // nothing bound in this process yet
        const std::size_t lines = LogOf(first)->LineCount();
        // With no environment bound, logging writes nothing.
        engine::EngineLog("%s", "not yet");
        EXPECT_EQ(LogOf(first)->LineCount(), lines);

        // A null system still installs the runtime handlers but binds no environment, and the
        // handlers write nothing.
        engine::ModuleInitISystem(nullptr, 0);
        EXPECT_TRUE(engine::RuntimeHandlersInstalled());
        EXPECT_EQ(engine::ModuleEnvironment(), nullptr);
        engine::OnInvalidParameter(); // silent still
        EXPECT_EQ(LogOf(first)->LineCount(), lines);
    }
    engine::ModuleInitISystem(first, 7);
    ASSERT_EQ(engine::ModuleEnvironment(), first->GetEnvironment());
    // A later call with another system keeps the first environment bound.
    engine::ModuleInitISystem(second, 8);
    EXPECT_EQ(engine::ModuleEnvironment(), first->GetEnvironment());
    EXPECT_TRUE(engine::RuntimeHandlersInstalled());

    // A line logged now reaches only the first system's log; the second's line count stays the
    // same.
    const std::size_t secondLines = LogOf(second)->LineCount();
    engine::EngineLog("to the first %d", 1);
    EXPECT_EQ(LastLine(first), "to the first 1");
    EXPECT_EQ(LogOf(second)->LineCount(), secondLines);
}

TEST(ModuleEntry, LogLinesAreCutAndNeverReadAsFormats) {
    ISystem* system = Systems().first;
    ASSERT_NE(system, nullptr);
    engine::ModuleInitISystem(system, 0);
    // An earlier test may already have bound either system, so the bound one is found by comparing
    // environments.
    ISystem* bound = engine::ModuleEnvironment() == Systems().first->GetEnvironment()
                         ? Systems().first
                         : Systems().second;
    struct Case {
        std::string text;
        std::string logged;
    };
    // Lines are cut to 4095 characters: 5000 and 4096 become 4095, 4095 stays whole, and the empty
    // line is logged empty.
    const Case cases[] = {
        {std::string(5000, 'a'), std::string(4095, 'a')},
        {std::string(4095, 'b'), std::string(4095, 'b')},
        {std::string(4096, 'c'), std::string(4095, 'c')},
        {"100% sure %s %n %d", "100% sure %s %n %d"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The text always goes through "%s", so percent signs inside it reach the log unchanged.
        engine::EngineLog("%s", c.text.c_str());
        EXPECT_EQ(LastLine(bound), c.logged) << c.text.substr(0, 40);
    }
}

TEST(ModuleEntry, HandlersWriteTheirLines) {
    ISystem* system = Systems().first;
    ASSERT_NE(system, nullptr);
    engine::ModuleInitISystem(system, 0);
    ISystem* bound = engine::ModuleEnvironment() == Systems().first->GetEnvironment()
                         ? Systems().first
                         : Systems().second;
    // Each handler appends its own fixed line to the bound system's log.
    engine::OnPureCall();
    EXPECT_EQ(LastLine(bound), "Pure function call");
    engine::OnInvalidParameter();
    EXPECT_EQ(LastLine(bound), "Invalid parameter detected in CRT function");
}

} // namespace
