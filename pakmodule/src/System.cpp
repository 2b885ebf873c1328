/*
 * Builds the system with its log first, since the pak and environment take it.
 */
#include "pakmodule/src/System.h"

#include <memory>

namespace pakmodule {

System::System(bool offerPak)
    : offerPak_(offerPak), pak_(log_), environment_{&log_, GetIPak(), this} {}

void System::Release(int) {
    const std::unique_ptr<System> self(this);
}

} // namespace pakmodule
