#include "platform/InetFraming.h"

#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kContentLength = "Content-Length";
constexpr std::string_view kTransferEncoding = "Transfer-Encoding";

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether the Content-Length headers, each a comma-separated list, name more
// than one length. Identical repeats name one.
bool LengthsDiffer(const InetResponseHeaders& headers) {
    std::string first;
    bool seen = false;
    for (std::uint32_t index = 0;; ++index) {
        const std::optional<std::string> value = headers.Value(kContentLength, index);
        if (!value) {
            return false;
        }
        std::string_view rest = *value;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view length = Trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (length.empty()) {
                continue;
            }
            if (seen && length != first) {
                return true;
            }
            first = length;
            seen = true;
        }
    }
}

} // namespace

std::string FramingConflict(const InetResponseHeaders& headers) {
    for (const std::string_view name : {kTransferEncoding, kContentLength}) {
        if (headers.Folded(name)) {
            return "a folded " + std::string(name) + " header";
        }
    }
    if (headers.Value(kTransferEncoding) && headers.Value(kContentLength)) {
        return "Transfer-Encoding beside Content-Length";
    }
    if (LengthsDiffer(headers)) {
        return "differing Content-Length values";
    }
    return std::string();
}

} // namespace platform
