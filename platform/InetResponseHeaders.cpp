/*
 * Parses a response header block one line at a time and answers HttpQueryInfoA-style queries on
 * it. Feed trims each line and keeps it with the status line first. It reads the status code from
 * that first line and starts over through Clear when a blank line ends a 1xx block. It marks the
 * block complete at the first other blank line and ignores everything fed after that. Query splits
 * the info level from its modifiers. Text then takes the answer from the status line, the whole
 * block, or a name look-up through Value. Query copies it out as text or as a 32-bit number.
 */
#include "platform/InetResponseHeaders.h"

#include "platform/InetDefs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

namespace platform {
namespace {

struct NamedLevel {
    std::uint32_t level;
    std::string_view name;
};

// Levels found neither here nor in Text's switch give no text, which Query reports as
// ERROR_HTTP_HEADER_NOT_FOUND.
constexpr NamedLevel kNamedLevels[] = {
    {HTTP_QUERY_CONTENT_TYPE, "Content-Type"},
    {HTTP_QUERY_CONTENT_LENGTH, "Content-Length"},
    {HTTP_QUERY_DATE, "Date"},
    {HTTP_QUERY_LAST_MODIFIED, "Last-Modified"},
    {HTTP_QUERY_CONTENT_ENCODING, "Content-Encoding"},
    {HTTP_QUERY_LOCATION, "Location"},
    {HTTP_QUERY_SERVER, "Server"},
    {HTTP_QUERY_ACCEPT_RANGES, "Accept-Ranges"},
    {HTTP_QUERY_CONTENT_RANGE, "Content-Range"},
    {HTTP_QUERY_ETAG, "ETag"},
    {HTTP_QUERY_TRANSFER_ENCODING, "Transfer-Encoding"},
};

// Compares bytes through tolower, so "content-length" matches "Content-Length"; names of different
// lengths never match.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only the end loses CR and LF, so a line fed with its "\r\n" is stored without it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// "HTTP/1.1 200 OK" -> {"HTTP/1.1", "200", "OK"}
struct StatusLine {
    std::string_view version;
    std::string_view code;
    std::string_view text;
};

// Only the first two blanks split, so "HTTP/1.1 404 Not Found" keeps "Not Found" whole as text;
// "HTTP/1.1 200" gives an empty text.
StatusLine SplitStatusLine(std::string_view line) {
    StatusLine parts;
    const auto firstBlank = line.find(' ');
    parts.version = line.substr(0, firstBlank);
    if (firstBlank == std::string_view::npos) {
        return parts;
    }
    std::string_view rest = line.substr(firstBlank + 1);
    const auto secondBlank = rest.find(' ');
    parts.code = rest.substr(0, secondBlank);
    if (secondBlank != std::string_view::npos) {
        parts.text = rest.substr(secondBlank + 1);
    }
    return parts;
}

} // namespace

bool InetResponseHeaders::Feed(std::string_view line) {
    if (complete_) {
        return true; // trailers of a chunked body; not part of the block
    }
    const std::string_view content = Trim(line);
    // A line end alone closes the block; a line starting with a blank or tab is a continuation
    // even when it trims to nothing.
    if (content.empty() && !line.empty() && line.front() != ' ' && line.front() != '\t') {
        // A blank line before any status line is skipped rather than closing an empty block.
        if (lines_.empty()) {
            return false;
        }
        // For example "HTTP/1.1 100 Continue" followed by a blank line is discarded and the next
        // status line starts a fresh block.
        const int code = statusCode_;
        if (code >= 100 && code < 200) {
            Clear(); // interim response: the final one follows
            return false;
        }
        complete_ = true;
        return true;
    }
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // A continuation line (obs-fold) goes on the value of the header
        // before it, joined by one blank, so that no header hides from a
        // look-up behind a line break. Before the first header it belongs to
        // nothing and is dropped.
        if (lines_.size() > 1 && !content.empty()) {
            // The name is the previous line up to its colon, so folding "X-A: one" with " two"
            // records "X-A" and makes the value "one two".
            const std::string_view header = lines_.back();
            foldedNames_.emplace_back(Trim(header.substr(0, header.find(':'))));
            lines_.back() += ' ';
            lines_.back() += content;
        }
        return false;
    }
    if (lines_.empty()) {
        // from_chars leaves the code at 0 when the second field has no digits, and 0 is not
        // treated as interim.
        const StatusLine status = SplitStatusLine(content);
        int code = 0;
        std::from_chars(status.code.data(), status.code.data() + status.code.size(), code);
        statusCode_ = code;
    } else if (const auto colon = content.find(':');
               colon != std::string_view::npos && colon > 0 &&
               (content[colon - 1] == ' ' || content[colon - 1] == '\t')) {
        // Records names such as "Location" from "Location : /x"; the colon > 0 test keeps the
        // look-back inside the line.
        blankedNames_.emplace_back(Trim(content.substr(0, colon)));
    }
    lines_.emplace_back(content);
    return false;
}

void InetResponseHeaders::Clear() {
    lines_.clear();
    foldedNames_.clear();
    blankedNames_.clear();
    statusCode_ = 0;
    complete_ = false;
}

std::optional<std::string> InetResponseHeaders::Value(std::string_view name,
                                                      std::uint32_t index) const {
    // Starts at 1 to skip the status line; index counts only lines of the matching name, so index
    // 1 of two Set-Cookie lines is the second.
    for (std::size_t i = 1; i < lines_.size(); ++i) {
        const std::string_view line = lines_[i];
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !SameName(Trim(line.substr(0, colon)), name)) {
            continue;
        }
        if (index == 0) {
            return std::string(Trim(line.substr(colon + 1)));
        }
        --index;
    }
    return std::nullopt;
}

bool InetResponseHeaders::Folded(std::string_view name) const {
    return std::any_of(foldedNames_.begin(), foldedNames_.end(),
                       [name](const std::string& folded) { return SameName(folded, name); });
}

std::optional<std::string> InetResponseHeaders::BlankBeforeColon() const {
    if (blankedNames_.empty()) {
        return std::nullopt;
    }
    return blankedNames_.front();
}

// The status levels ignore index and always read the first line.
std::optional<std::string> InetResponseHeaders::Text(std::uint32_t level, const char* customName,
                                                     std::uint32_t index) const {
    if (lines_.empty()) {
        return std::nullopt;
    }
    const StatusLine status = SplitStatusLine(lines_.front());
    switch (level) {
    case HTTP_QUERY_STATUS_CODE:
        return std::string(status.code);
    case HTTP_QUERY_STATUS_TEXT:
        return std::string(status.text);
    case HTTP_QUERY_VERSION:
        return std::string(status.version);
    case HTTP_QUERY_RAW_HEADERS_CRLF: {
        std::string raw;
        for (const std::string& line : lines_) {
            raw += line;
            raw += "\r\n";
        }
        // The extra CRLF closes the block: "HTTP/1.1 200 OK" and "Server: x" give "HTTP/1.1 200
        // OK\r\nServer: x\r\n\r\n".
        raw += "\r\n";
        return raw;
    }
    case HTTP_QUERY_RAW_HEADERS: {
        std::string raw;
        for (const std::string& line : lines_) {
            raw += line;
            raw += '\0';
        }
        return raw; // the terminating zero follows when copied out
    }
    case HTTP_QUERY_CUSTOM:
        return customName ? Value(customName, index) : std::nullopt;
    default:
        break;
    }
    for (const NamedLevel& named : kNamedLevels) {
        if (named.level == level) {
            return Value(named.name, index);
        }
    }
    return std::nullopt;
}

std::uint32_t InetResponseHeaders::Query(std::uint32_t infoLevel, void* buffer,
                                         std::uint32_t* bufferLength, std::uint32_t* index) const {
    // A null buffer passes only with a length of 0, so a caller can ask for the needed size.
    if (!bufferLength || (!buffer && *bufferLength != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::uint32_t modifiers = infoLevel & HTTP_QUERY_MODIFIER_FLAGS_MASK;
    const std::uint32_t level = infoLevel & ~HTTP_QUERY_MODIFIER_FLAGS_MASK;
    if ((modifiers & ~HTTP_QUERY_FLAG_NUMBER) != 0) {
        return ERROR_INVALID_PARAMETER; // request headers and dates are not offered
    }
    std::string customName;
    // For a custom query the buffer carries the name in and the answer out; strnlen keeps the name
    // within *bufferLength bytes.
    if (level == HTTP_QUERY_CUSTOM) {
        if (!buffer) {
            return ERROR_INVALID_PARAMETER;
        }
        const auto* name = static_cast<const char*>(buffer);
        customName.assign(name, strnlen(name, *bufferLength));
    }
    const std::uint32_t wanted = index ? *index : 0;
    const std::optional<std::string> text =
        Text(level, customName.empty() ? nullptr : customName.c_str(), wanted);
    if (!text) {
        return ERROR_HTTP_HEADER_NOT_FOUND;
    }
    // A value above the 32-bit range, such as "4294967296", gives ERROR_ARITHMETIC_OVERFLOW before
    // the buffer size is looked at.
    if (modifiers & HTTP_QUERY_FLAG_NUMBER) {
        std::uint64_t number = 0;
        const std::string_view digits = Trim(*text);
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec == std::errc::result_out_of_range ||
            number > std::numeric_limits<std::uint32_t>::max()) {
            return ERROR_ARITHMETIC_OVERFLOW;
        }
        if (*bufferLength < sizeof(std::uint32_t)) {
            *bufferLength = sizeof(std::uint32_t);
            return ERROR_INSUFFICIENT_BUFFER;
        }
        const auto value = static_cast<std::uint32_t>(number);
        std::memcpy(buffer, &value, sizeof value);
        *bufferLength = sizeof value;
    } else {
        // needed counts the terminator: "text/html" needs 10. A short buffer gets 10 back; on
        // success the length becomes 9, without the terminator.
        const auto needed = static_cast<std::uint32_t>(text->size() + 1);
        if (*bufferLength < needed) {
            *bufferLength = needed;
            return ERROR_INSUFFICIENT_BUFFER;
        }
        std::memcpy(buffer, text->c_str(), needed);
        *bufferLength = needed - 1;
    }
    // Moving the index on lets a caller loop over repeated headers until
    // ERROR_HTTP_HEADER_NOT_FOUND.
    if (index) {
        *index = wanted + 1;
    }
    return ERROR_SUCCESS;
}

} // namespace platform
