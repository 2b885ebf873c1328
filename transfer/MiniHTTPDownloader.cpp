#include "transfer/MiniHTTPDownloader.h"

namespace mini {

HTTPDownloader::HTTPDownloader()
    : download_(::HTTPDownloader::Options{.pauseBetweenBlocks = false, .tailOnCancel = false}) {}

void HTTPDownloader::Start(const std::string& url, const std::string& path,
                           std::optional<std::uint32_t> maxBytes) {
    download_.Close(); // the path must not change under a running download
    path_ = path;
    download_.Start(url, path, 0, ResumeTail(), maxBytes);
}

} // namespace mini
