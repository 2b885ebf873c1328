#include "worker/RunMutex.h"

#include "platform/NamedMutex.h"

#include <mutex>
#include <optional>

namespace {

std::mutex slotMutex;
std::optional<platform::NamedMutex> slot;

} // namespace

RunMutex::RunMutex() {
    const std::lock_guard lock(slotMutex);
    if (slot)
        return;
    platform::NamedMutex handle = platform::NamedMutex::Create("Tavro2");
    if (!handle.isValid() || handle.alreadyExisted())
        return; // another program holds it (or none can be had): run on without
    slot.emplace(std::move(handle));
    m_owner = true;
}

RunMutex::~RunMutex() {
    Close();
}

void RunMutex::Close() {
    const std::lock_guard lock(slotMutex);
    if (m_owner)
        slot.reset();
    m_owner = false;
}

bool RunMutex::IsHeld() {
    const std::lock_guard lock(slotMutex);
    return slot.has_value();
}
