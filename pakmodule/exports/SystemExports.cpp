// CreateSystemInterface: the entry through which the programs get the system.
//
// Test builds of the module can leave out or fail parts of the binding:
// PAKMODULE_WITHOUT_CREATE_EXPORT drops the export, PAKMODULE_SYSTEM_FAILS
// makes it give null, PAKMODULE_WITHOUT_PAK makes the system offer no paks.
#include "pakmodule/ISystem.h"
#include "pakmodule/exports/ModuleExport.h"
#include "pakmodule/src/System.h"

#include <cstddef>
#include <memory>

#ifndef PAKMODULE_WITHOUT_CREATE_EXPORT

PAKMODULE_EXPORT ISystem* CreateSystemInterface(const void* initRecord, std::size_t size) {
#ifdef PAKMODULE_SYSTEM_FAILS
    (void)initRecord;
    (void)size;
    return nullptr;
#else
    if (initRecord == nullptr || size == 0)
        return nullptr;
#ifdef PAKMODULE_WITHOUT_PAK
    constexpr bool offerPak = false;
#else
    constexpr bool offerPak = true;
#endif
    // Owned by the caller until it calls Release.
    return std::make_unique<pakmodule::System>(offerPak).release();
#endif
}

#endif
