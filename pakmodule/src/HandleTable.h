#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace pakmodule {

// Objects handed out as 32-bit ids; 0 is never an id. Ids count up and are
// not handed out again while in use.
template <typename T> class HandleTable {
public:
    std::uint32_t Add(std::unique_ptr<T> item) {
        if (items_.size() >= kMaxItems)
            return 0;
        do {
            ++next_;
        } while (next_ == 0 || items_.count(next_) != 0);
        items_.emplace(next_, std::move(item));
        return next_;
    }

    T* Get(std::uint32_t id) const {
        const auto found = items_.find(id);
        return found == items_.end() ? nullptr : found->second.get();
    }

    bool Remove(std::uint32_t id) { return items_.erase(id) != 0; }

    std::size_t Size() const { return items_.size(); }

private:
    static constexpr std::size_t kMaxItems = 1u << 20;

    std::unordered_map<std::uint32_t, std::unique_ptr<T>> items_;
    std::uint32_t next_ = 0;
};

} // namespace pakmodule
