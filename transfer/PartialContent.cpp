/*
 * Checks that a 206 answer really holds the range from `offset` to the end of the file. The
 * Content-Range header is read into a 128-byte buffer, and ParseContentRange splits it into first,
 * last and size, each read by Number. Those are then held against the offset and the body length.
 * The first check that fails gives its message, and an empty string means every check passed.
 */
#include "transfer/PartialContent.h"

#include "platform/Inet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

using namespace platform;

namespace {

// Only the raw numbers from the header; their order and their fit to the request are checked by
// PartialContentMismatch.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t size = 0;
};

// The number that `digits` spell, when they are decimal digits alone.
std::optional<std::uint64_t> Number(std::string_view digits) {
    std::uint64_t value = 0;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// "bytes <first>-<last>/<size>" (the unit in any case); none for any other
// form, an unknown size ("*") among them.
std::optional<ByteRange> ParseContentRange(std::string_view text) {
    constexpr std::string_view kUnit = "bytes ";
    if (text.size() < kUnit.size() ||
        !std::equal(kUnit.begin(), kUnit.end(), text.begin(), [](char a, char b) {
            // Only the header character is lowered: kUnit is lowercase, so "Bytes " and "BYTES "
            // both match.
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return std::nullopt;
    }
    text.remove_prefix(kUnit.size());
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> first = Number(text.substr(0, dash));
    const std::optional<std::uint64_t> last = Number(text.substr(dash + 1, slash - dash - 1));
    const std::optional<std::uint64_t> size = Number(text.substr(slash + 1));
    if (!first || !last || !size) {
        return std::nullopt;
    }
    return ByteRange{*first, *last, *size};
}

} // namespace

std::string PartialContentMismatch(HINTERNET request, std::uint64_t offset,
                                   std::uint64_t contentLength) {
    // With offset 0 no Range header was sent, so no 206 can be the expected answer.
    if (offset == 0) {
        return "no range was asked for";
    }
    char text[128];
    std::uint32_t length = sizeof text;
    // On success, `length` is taken as the header's character count. Any failure other than a
    // missing header is reported as an over-long value.
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_RANGE, text, &length, nullptr)) {
        return InetGetLastError() == ERROR_HTTP_HEADER_NOT_FOUND
                   ? "no Content-Range"
                   : "a Content-Range of more than 127 characters";
    }
    const std::string value(text, length);
    const std::optional<ByteRange> range = ParseContentRange(value);
    if (!range) {
        return "Content-Range \"" + value + "\" is no byte range of a known size";
    }
    if (range->first != offset) {
        return "Content-Range \"" + value + "\" does not start at byte " + std::to_string(offset);
    }
    // last < first is checked first so that the subtraction below cannot wrap. Example: offset
    // 1000 and "bytes 1000-4999/5000" pass here, and the body must then hold 4000 bytes.
    if (range->last < range->first || range->last + 1 != range->size) {
        return "Content-Range \"" + value + "\" does not end at the end of the file";
    }
    if (range->last - range->first + 1 != contentLength) {
        return "Content-Range \"" + value + "\" does not hold the " +
               std::to_string(contentLength) + " bytes of the body";
    }
    return std::string();
}
