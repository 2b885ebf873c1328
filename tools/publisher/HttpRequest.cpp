/*
 * Splits a request head into its request line and header pairs, then derives the values the server
 * acts on from them. Header names and connection tokens are matched without regard to case.
 */
#include "HttpRequest.h"

#include "PathCodec.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace publisher {
namespace {

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    // Strips leading blanks and tabs, and trailing blanks, tabs and a CR. Text made only of blanks
    // gives an empty string.
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<HttpRequest> HttpRequest::Parse(const std::string& head) {
    std::istringstream lines(head);
    HttpRequest request;
    if (!std::getline(lines, request.line)) {
        return std::nullopt;
    }
    if (!request.line.empty() && request.line.back() == '\r') {
        request.line.pop_back();
    }
    std::istringstream parts(request.line);
    std::string extra;
    // The request line must have exactly three words and a version starting with "HTTP/", so "GET
    // /a" and "GET /a HTTP/1.1 x" are both rejected.
    if (!(parts >> request.method >> request.target >> request.version) || (parts >> extra) ||
        request.version.rfind("HTTP/", 0) != 0) {
        return std::nullopt;
    }
    std::string field;
    while (std::getline(lines, field)) {
        if (!field.empty() && field.back() == '\r') {
            field.pop_back();
        }
        if (field.empty()) {
            break;
        }
        const auto colon = field.find(':');
        // A line without a colon, or one starting with a colon, makes the whole head invalid. The
        // name is kept untrimmed, and repeated names are all kept in order.
        if (colon == std::string::npos || colon == 0) {
            return std::nullopt;
        }
        request.headers.emplace_back(field.substr(0, colon), Trim(field.substr(colon + 1)));
    }
    return request;
}

const std::string* HttpRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (SameText(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

std::string HttpRequest::Path() const {
    std::string path = target;
    if (const auto scheme = path.find("://"); scheme != std::string::npos && path.front() != '/') {
        const auto slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string("/") : path.substr(slash);
    }
    // Query and fragment are cut before decoding, so an escaped "%3F" stays part of the path.
    if (const auto query = path.find_first_of("?#"); query != std::string::npos) {
        path.erase(query);
    }
    return DecodePercent(path);
}

bool HttpRequest::WantsClose() const {
    const std::string* connection = Header("Connection");
    if (connection && SameText(*connection, "close")) {
        return true;
    }
    // The header value is compared whole. HTTP/1.0 closes unless the client says keep-alive.
    return version == "HTTP/1.0" && !(connection && SameText(*connection, "keep-alive"));
}

} // namespace publisher
