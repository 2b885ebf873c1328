#pragma once

#include <cstdint>
#include <string>

namespace publisher {

// The answer to a Range header for a file of a given size.
struct ByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0; // Partial: first and last byte, inclusive
    std::uint64_t last = 0;

    // A single range ("bytes=N-", "bytes=N-M", "bytes=-N") is served; a missing,
    // malformed or multi-part header gets the whole file.
    static ByteRange For(const std::string* header, std::uint64_t size);
};

} // namespace publisher
