/*
 * Writes the engine module's memory counters to the file named by TAVRO_MEMORY_REPORT, and only in
 * test builds; in any other build WriteIfAsked does nothing.
 */
#include "launcherapp/MemoryReport.h"

#include "pakmodule/ModuleMemoryInfo.h"

#include <cstdio>
#include <cstdlib>

extern "C" void CryModuleGetMemoryInfo(ModuleMemoryInfo* info);

namespace memory_report {

void WriteIfAsked() {
#ifdef TAVRO_TEST_BUILD
    const char* path = std::getenv("TAVRO_MEMORY_REPORT");
    if (path == nullptr || *path == '\0')
        return;
    // Zero-initialised, so any field the module leaves unset is written as 0.
    ModuleMemoryInfo info{};
    CryModuleGetMemoryInfo(&info);
    // If the file cannot be opened, the report is skipped without notice.
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "requested %lld\nallocated %lld\nfreed %lld\nallocations %d\n",
                     static_cast<long long>(info.requested), static_cast<long long>(info.allocated),
                     static_cast<long long>(info.freed), info.allocations);
        std::fclose(file);
    }
#endif
}

} // namespace memory_report
