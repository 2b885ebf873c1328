#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace publisher {

// The head of one request: request line and header fields.
struct HttpRequest {
    std::string line; // as received, without the line end
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;

    // Parses a head that ends with an empty line; nullopt when it is malformed.
    static std::optional<HttpRequest> Parse(const std::string& head);

    // Value of the first header of that name (case-insensitive).
    const std::string* Header(const std::string& name) const;
    // The decoded path of the target, also of an absolute (proxy) target, without the query.
    std::string Path() const;
    // Whether the client asks to close the connection after this response.
    bool WantsClose() const;
};

} // namespace publisher
