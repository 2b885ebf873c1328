#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace pakmodule {

// The unused stretches of an archive file that new entries may be written
// into. Neighbouring stretches are joined; a request takes the smallest
// stretch that holds it (best fit), lowest offset first among equals.
class FreeSpace {
public:
    struct Gap {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::uint64_t End() const { return offset + length; }
    };

    void Clear();
    // Marks [offset, offset + length) unused; it must not overlap a stretch
    // already held.
    void Add(std::uint64_t offset, std::uint64_t length);
    // Takes the best fitting stretch of at least `length` bytes out whole.
    std::optional<Gap> TakeBestFit(std::uint64_t length);
    // Takes the stretch that ends at `end`, when there is one.
    std::optional<Gap> TakeEndingAt(std::uint64_t end);

    std::uint64_t Total() const { return total_; }
    bool Empty() const { return byOffset_.empty(); }

private:
    void Erase(std::map<std::uint64_t, std::uint64_t>::iterator at);

    std::map<std::uint64_t, std::uint64_t> byOffset_;            // offset -> length
    std::set<std::pair<std::uint64_t, std::uint64_t>> byLength_; // (length, offset)
    std::uint64_t total_ = 0;
};

} // namespace pakmodule
