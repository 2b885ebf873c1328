/*
 * Counts the entries of a registration list that ends at the first entry with a null name.
 */
#include "pakmodule/src/ModuleRegistry.h"

namespace pakmodule {

void ModuleRegistry::RegisterModules(const ModuleRegistration* list) {
    if (list == nullptr)
        return;
    for (const ModuleRegistration* entry = list; entry->name != nullptr; ++entry)
        ++registered_;
}

} // namespace pakmodule
