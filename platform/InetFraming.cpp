/*
 * Looks for ways a parsed response header block could frame its body ambiguously, and derives the
 * body length the block announces. FramingConflict first runs the structural checks (a blank
 * before a colon, a folded framing header, Transfer-Encoding beside Content-Length). Only then
 * does LengthConflict walk every Content-Length value. AnnouncedLength relies on that check having
 * passed and reads just the first item of the first Content-Length header. All lookups go through
 * InetResponseHeaders by header name and index.
 */
#include "platform/InetFraming.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kContentLength = "Content-Length";
constexpr std::string_view kTransferEncoding = "Transfer-Encoding";

// Strips only spaces and tabs from both ends of the text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The number that `text` spells in decimal digits alone, when libcurl can
// count that far.
std::optional<std::uint64_t> Length(std::string_view text) {
    // The digits are checked before parsing because from_chars stops at the first non-digit
    // without an error, so it would read "12abc" as 12. An empty text is refused separately,
    // because all_of is true on an empty range.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an error past 2^64 - 1. The second test also refuses every value from
    // 2^63 up to that limit, for example 9223372036854775808.
    if (error != std::errc() ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return value;
}

// Why the Content-Length headers, each a comma-separated list, do not name
// one length that libcurl reads as it is written: a list item that is not
// such a number, a header without one, or more than one length. Identical
// repeats name one.
std::string LengthConflict(const InetResponseHeaders& headers) {
    // Holds the trimmed text of the first length seen. The lengths are compared as text, not as
    // numbers, so "10" and "010" count as differing.
    std::string first;
    // Walks every Content-Length header by index until Value returns none. A block with no such
    // header ends on the first pass with no conflict.
    for (std::uint32_t index = 0;; ++index) {
        const std::optional<std::string> value = headers.Value(kContentLength, index);
        if (!value) {
            return std::string();
        }
        bool named = false;
        std::string_view rest = *value;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view length = Trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            // Empty items, as in "5,,5", are skipped. A header made only of empty items leaves
            // named false and is refused below.
            if (length.empty()) {
                continue;
            }
            if (!Length(length)) {
                return "a Content-Length of \"" + std::string(length) +
                       "\", not a decimal number of bytes";
            }
            if (!first.empty() && length != first) {
                return "differing Content-Length values";
            }
            first = length;
            named = true;
        }
        if (!named) {
            return "an empty Content-Length";
        }
    }
}

} // namespace

// The checks run in a fixed order, and the first conflict found is the one reported.
std::string FramingConflict(const InetResponseHeaders& headers) {
    if (const std::optional<std::string> name = headers.BlankBeforeColon()) {
        return "a blank before the colon of the header " + *name;
    }
    for (const std::string_view name : {kTransferEncoding, kContentLength}) {
        if (headers.Folded(name)) {
            return "a folded " + std::string(name) + " header";
        }
    }
    if (headers.Value(kTransferEncoding) && headers.Value(kContentLength)) {
        return "Transfer-Encoding beside Content-Length";
    }
    return LengthConflict(headers);
}

std::optional<std::uint64_t> AnnouncedLength(const InetResponseHeaders& headers) {
    const int status = headers.StatusCode();
    // 204 and 304 responses carry no body whatever their headers say. Any Transfer-Encoding means
    // the coding, not a length, ends the body.
    if (status == 204 || status == 304 || headers.Value(kTransferEncoding)) {
        return std::nullopt;
    }
    const std::optional<std::string> value = headers.Value(kContentLength);
    if (!value) {
        return std::nullopt;
    }
    const std::string_view text = *value;
    // Only the first list item is read, because FramingConflict has already made every item the
    // same. Example: "  42 , 42" yields 42.
    return Length(Trim(text.substr(0, text.find(','))));
}

} // namespace platform
