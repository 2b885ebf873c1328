/*
 * Keeps every open handle object in a mutex-guarded map, keyed by the object's own address, so a
 * handle value is always looked up before it is used. Add hands out the key. Find returns the
 * object while the table keeps ownership. Remove takes the object out of the map and lets it be
 * destroyed after the lock is released.
 */
#include "platform/InetHandleTable.h"

namespace platform {

InetHandleTable& InetHandleTable::Instance() {
    // Built on first use; C++ runs this initialisation only once, even when the first calls are
    // concurrent.
    static InetHandleTable table;
    return table;
}

HINTERNET InetHandleTable::Add(std::unique_ptr<InetHandle> handle) {
    const HINTERNET key = handle.get();
    const std::lock_guard lock(mutex_);
    handles_.emplace(key, std::move(handle));
    return key;
}

InetHandle* InetHandleTable::Find(HINTERNET handle) const {
    const std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

bool InetHandleTable::Remove(HINTERNET handle) {
    std::unique_ptr<InetHandle> removed;
    {
        const std::lock_guard lock(mutex_);
        const auto it = handles_.find(handle);
        if (it == handles_.end()) {
            return false;
        }
        removed = std::move(it->second);
        handles_.erase(it);
    }
    // Destroyed outside the lock: closing a request ends its transfer.
    return true;
}

} // namespace platform
