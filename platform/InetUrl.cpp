#include "platform/InetUrl.h"

#include "platform/InetDefs.h"
#include "platform/InetErrorMap.h"

#include <curl/curl.h>

#include <memory>

namespace platform {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

CurlString GetPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return CurlString();
    }
    return CurlString(text);
}

} // namespace

std::string EncodeUrlBytes(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::uint32_t ResolveHttpUrl(std::string_view url, const std::string& base, std::string& absolute) {
    const UrlPtr handle(curl_url());
    if (!handle) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!base.empty()) {
        const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0);
        if (rc != CURLUE_OK) {
            return InetErrorFromUrl(rc);
        }
    }
    const std::string encoded = EncodeUrlBytes(url);
    const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), 0);
    if (rc != CURLUE_OK) {
        return InetErrorFromUrl(rc);
    }
    const CurlString scheme = GetPart(handle.get(), CURLUPART_SCHEME);
    if (!scheme ||
        (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https")) {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    const CurlString host = GetPart(handle.get(), CURLUPART_HOST);
    if (!host || *host == '\0') {
        return ERROR_INTERNET_INVALID_URL;
    }
    const CurlString full = GetPart(handle.get(), CURLUPART_URL);
    if (!full) {
        return ERROR_INTERNET_INVALID_URL;
    }
    absolute = full.get();
    return ERROR_SUCCESS;
}

} // namespace platform
