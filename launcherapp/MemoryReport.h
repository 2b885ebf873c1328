#pragma once

// Test and demo builds: when TAVRO_MEMORY_REPORT names a file, the launcher
// writes its module memory counters there as it ends ("requested N",
// "allocated N", "freed N", "allocations N", one per line), so that a test
// can see its allocations went through the engine module.
namespace memory_report {

void WriteIfAsked();

} // namespace memory_report
