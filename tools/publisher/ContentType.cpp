/*
 * Maps a file name to a Content-Type through a fixed table of lowercase extensions, falling back
 * to application/octet-stream.
 */
#include "ContentType.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace publisher {

std::string ContentTypeFor(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
    };
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash, so "/v1.2/readme" has no extension. Only the text
    // after the last dot is looked up, so "a.tar.gz" gives ".gz" and the fallback.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = path.substr(dot);
        // Lowercased so that "PHOTO.JPG" matches ".jpg".
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [suffix, type] : kTypes) {
            if (extension == suffix)
                return type;
        }
    }
    return "application/octet-stream";
}

} // namespace publisher
