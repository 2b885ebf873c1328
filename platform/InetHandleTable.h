#pragma once

#include "platform/InetDefs.h"
#include "platform/InetHandle.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

// Owner of every open HINTERNET. A handle value is only a key into this table,
// so a stale or foreign value is refused instead of followed.
class InetHandleTable {
public:
    static InetHandleTable& Instance();

    HINTERNET Add(std::unique_ptr<InetHandle> handle);
    // Null when the value is not an open handle.
    InetHandle* Find(HINTERNET handle) const;
    // Destroys the object; false when the value is not an open handle.
    bool Remove(HINTERNET handle);

private:
    InetHandleTable() = default;

    mutable std::mutex mutex_;
    std::unordered_map<HINTERNET, std::unique_ptr<InetHandle>> handles_;
};

} // namespace platform
