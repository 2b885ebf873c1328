/*
 * Turns a Range header into the span of a file to serve. It accepts exactly one "bytes=" range and
 * falls back to the whole file on anything else.
 */
#include "ByteRange.h"

#include <charconv>
#include <string_view>

namespace publisher {
namespace {

// The whole text must be consumed, so an empty string, "12x", a sign or a value too big for 64
// bits all fail.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

ByteRange ByteRange::For(const std::string* header, std::uint64_t size) {
    ByteRange whole;
    if (!header) {
        return whole;
    }
    std::string_view rangeText(*header);
    constexpr std::string_view kUnit = "bytes=";
    if (rangeText.substr(0, kUnit.size()) != kUnit) {
        return whole;
    }
    rangeText.remove_prefix(kUnit.size());
    const auto dash = rangeText.find('-');
    if (dash == std::string_view::npos || rangeText.find(',') != std::string_view::npos) {
        return whole;
    }
    const std::string_view from = rangeText.substr(0, dash);
    const std::string_view to = rangeText.substr(dash + 1);
    ByteRange range;
    range.kind = Kind::Partial;
    if (from.empty()) { // the last N bytes
        std::uint64_t count = 0;
        if (!ParseNumber(to, count)) {
            return whole;
        }
        // A zero-byte suffix or an empty file can satisfy no suffix range.
        if (count == 0 || size == 0) {
            range.kind = Kind::Unsatisfiable;
            return range;
        }
        // Example: "bytes=-500" on a 1200-byte file gives 700..1199; a suffix at least as long as
        // the file gives 0..size-1, still answered as Partial.
        range.first = count >= size ? 0 : size - count;
        range.last = size - 1;
        return range;
    }
    if (!ParseNumber(from, range.first)) {
        return whole;
    }
    // Without an end the range runs to the last byte; an empty file gets 0 here and is then
    // rejected by the check below.
    range.last = size == 0 ? 0 : size - 1;
    if (!to.empty()) {
        std::uint64_t last = 0;
        if (!ParseNumber(to, last) || last < range.first) {
            return whole;
        }
        // An end past the file is clamped, e.g. "bytes=100-5000" on 1200 bytes gives 100..1199.
        range.last = last < range.last ? last : range.last;
    }
    // A start at or past the end, e.g. "bytes=1200-" on 1200 bytes, cannot be served.
    if (range.first >= size) {
        range.kind = Kind::Unsatisfiable;
    }
    return range;
}

} // namespace publisher
