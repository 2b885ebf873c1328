/*
 * Turns a caller's URL into an absolute http or https URL through libcurl's URL API, reached at
 * run time through CurlLibrary. The URL's raw bytes are percent-encoded first. A non-empty base is
 * set before the URL, so a relative URL resolves against it. The scheme and host are then checked,
 * and libcurl's full form is returned.
 */
#include "platform/InetUrl.h"

#include "platform/CurlLibrary.h"
#include "platform/InetDefs.h"
#include "platform/InetErrorMap.h"

#include <memory>

namespace platform {
namespace {

// A handle or string exists only once libcurl is loaded.
struct UrlDeleter {
    // Safe to call only because a handle or string exists only after CurlLibrary::Get returned a
    // library.
    void operator()(CURLU* url) const { CurlLibrary::Get()->urlCleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { CurlLibrary::Get()->free(text); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// An empty pointer means the part is missing or could not be read; callers treat both alike.
CurlString GetPart(const CurlLibrary& curl, CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl.urlGet(url, part, &text, 0) != CURLUE_OK) {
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
        // "a b" becomes "a%20b" and byte 0xE9 becomes "%E9"; '%' itself is kept, so escapes
        // already present pass through unchanged.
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
    const CurlLibrary* const curl = CurlLibrary::Get();
    if (!curl) {
        return ERROR_INTERNET_INVALID_URL; // nothing to parse it with
    }
    const UrlPtr handle(curl->url());
    if (!handle) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!base.empty()) {
        const CURLUcode rc = curl->urlSet(handle.get(), CURLUPART_URL, base.c_str(), 0);
        if (rc != CURLUE_OK) {
            return InetErrorFromUrl(rc);
        }
    }
    const std::string encoded = EncodeUrlBytes(url);
    const CURLUcode rc = curl->urlSet(handle.get(), CURLUPART_URL, encoded.c_str(), 0);
    if (rc != CURLUE_OK) {
        return InetErrorFromUrl(rc);
    }
    // Checked after resolving, since a relative URL takes its scheme from the base.
    const CurlString scheme = GetPart(*curl, handle.get(), CURLUPART_SCHEME);
    if (!scheme ||
        (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https")) {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    const CurlString host = GetPart(*curl, handle.get(), CURLUPART_HOST);
    if (!host || *host == '\0') {
        return ERROR_INTERNET_INVALID_URL;
    }
    const CurlString full = GetPart(*curl, handle.get(), CURLUPART_URL);
    if (!full) {
        return ERROR_INTERNET_INVALID_URL;
    }
    absolute = full.get();
    return ERROR_SUCCESS;
}

} // namespace platform
