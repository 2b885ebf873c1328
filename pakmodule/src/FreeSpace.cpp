/*
 * Keeps the free stretches in two indexes that must always agree. byOffset_ serves joining
 * neighbours and finding a stretch by its end; byLength_, ordered by (length, offset), serves best
 * fit. Every removal goes through Erase, which updates both indexes and the running total.
 */
#include "pakmodule/src/FreeSpace.h"

namespace pakmodule {

void FreeSpace::Clear() {
    byOffset_.clear();
    byLength_.clear();
    total_ = 0;
}

void FreeSpace::Erase(std::map<std::uint64_t, std::uint64_t>::iterator at) {
    byLength_.erase({at->second, at->first});
    total_ -= at->second;
    byOffset_.erase(at);
}

void FreeSpace::Add(std::uint64_t offset, std::uint64_t length) {
    if (length == 0)
        return;
    auto next = byOffset_.lower_bound(offset);
    // A stretch starting exactly at the new end is merged in: adding [10,20) beside [20,30) leaves
    // one stretch [10,30).
    if (next != byOffset_.end() && next->first == offset + length) {
        length += next->second;
        const auto after = std::next(next);
        Erase(next);
        next = after;
    }
    // The stretch just before may end at the new start; [0,10) then [10,30) become [0,30).
    if (next != byOffset_.begin()) {
        const auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            length += previous->second;
            Erase(previous);
        }
    }
    byOffset_.emplace(offset, length);
    byLength_.emplace(length, offset);
    total_ += length;
}

std::optional<FreeSpace::Gap> FreeSpace::TakeBestFit(std::uint64_t length) {
    // Searching from (length, 0) finds the smallest length that fits, with the lowest offset among
    // equal lengths.
    const auto best = byLength_.lower_bound({length, 0});
    if (best == byLength_.end())
        return std::nullopt;
    const Gap gap{best->second, best->first};
    Erase(byOffset_.find(gap.offset));
    return gap;
}

std::optional<FreeSpace::Gap> FreeSpace::TakeEndingAt(std::uint64_t end) {
    auto at = byOffset_.lower_bound(end);
    if (at == byOffset_.begin())
        return std::nullopt;
    --at;
    if (at->first + at->second != end)
        return std::nullopt;
    const Gap gap{at->first, at->second};
    Erase(at);
    return gap;
}

} // namespace pakmodule
