/*
 * Collects the codings named by all of a response's Content-Encoding headers into one
 * comma-separated list, leaving out identity and blank entries. Each header is read by index until
 * the query fails. The buffer grows when a value does not fit.
 */
#include "transfer/ContentCoding.h"

#include "platform/Inet.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

using namespace platform;

namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Only the candidate is lowered and the lengths must be equal, so "Identity" matches but
// "identity2" does not.
bool IsIdentity(std::string_view coding) {
    constexpr std::string_view kIdentity = "identity";
    return std::equal(
        coding.begin(), coding.end(), kIdentity.begin(), kIdentity.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Appends the codings of one header value ("gzip, identity") to `codings`.
void AddCodings(std::string_view value, std::string& codings) {
    while (!value.empty()) {
        const auto comma = value.find(',');
        const std::string_view coding = Trim(value.substr(0, comma));
        // When no comma remains, the value becomes empty and the loop ends after this coding.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (coding.empty() || IsIdentity(coding)) {
            continue;
        }
        if (!codings.empty()) {
            codings += ", ";
        }
        codings += coding;
    }
}

} // namespace

std::string BodyCodings(HINTERNET request) {
    std::string codings;
    std::string value(64, '\0');
    for (std::uint32_t index = 0;;) {
        std::uint32_t length = static_cast<std::uint32_t>(value.size());
        std::uint32_t next = index;
        if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_ENCODING, value.data(), &length, &next)) {
            AddCodings(std::string_view(value.data(), length), codings);
            index = next;
            continue;
        }
        // The failed query reports the length it needs, and the same index is then asked again
        // with the bigger buffer. Requiring a larger length keeps a repeated failure from looping
        // at the same size.
        if (InetGetLastError() == ERROR_INSUFFICIENT_BUFFER && length > value.size()) {
            value.resize(length);
            continue;
        }
        return codings; // no further header of that name
    }
}
