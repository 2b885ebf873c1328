#include "worker/RunMutex.h"

#include "platform/NamedMutex.h"

#include <mutex>
#include <optional>

namespace {

std::mutex slotMutex;
// The handle that took the name, and whether a run owns it; a handle the
// probe took waits here for the first run.
std::optional<platform::NamedMutex> slot;
bool slotOwnedByRun = false;
// The probe's handle to a name that another program had taken.
std::optional<platform::NamedMutex> kept;
// The folder writer's runs take no handle.
bool leftToThePlayer = false;

} // namespace

RunMutex::RunMutex() {
    const std::lock_guard lock(slotMutex);
    if (leftToThePlayer)
        return;
    if (slot) {
        if (slotOwnedByRun)
            return;
        slotOwnedByRun = true;
        m_owner = true;
        return;
    }
    platform::NamedMutex handle = platform::NamedMutex::Create(kName);
    if (!handle.isValid() || handle.alreadyExisted())
        return; // another program holds it (or none can be had): run on without
    slot.emplace(std::move(handle));
    slotOwnedByRun = true;
    m_owner = true;
}

RunMutex::~RunMutex() {
    Close();
}

void RunMutex::Close() {
    const std::lock_guard lock(slotMutex);
    if (m_owner && slotOwnedByRun) {
        slot.reset();
        slotOwnedByRun = false;
    }
    m_owner = false;
}

bool RunMutex::IsHeld() {
    const std::lock_guard lock(slotMutex);
    return slot.has_value();
}

void RunMutex::KeepProbeHandle(platform::NamedMutex handle) {
    if (!handle.isValid())
        return;
    const std::lock_guard lock(slotMutex);
    if (handle.alreadyExisted()) {
        kept.emplace(std::move(handle));
        return;
    }
    // A handle that took the name: none of ours held it a moment ago.
    slot.emplace(std::move(handle));
    slotOwnedByRun = false;
}

void RunMutex::LeaveToThePlayer() {
    const std::lock_guard lock(slotMutex);
    leftToThePlayer = true;
}

void RunMutex::LetGo() {
    const std::lock_guard lock(slotMutex);
    slot.reset();
    slotOwnedByRun = false;
    kept.reset();
}
