#pragma once

#include "transfer/HTTPDownloader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mini {

// The mini downloader's form of the HTTP downloader: always from byte 0, no
// cancel call (destroying it stops a running download and waits for its
// thread), no resume tail, no pause between blocks, and no error code or last
// error beside the error text.
class HTTPDownloader {
public:
    using State = ::HTTPDownloader::State;

    HTTPDownloader();
    virtual ~HTTPDownloader() = default;
    HTTPDownloader(const HTTPDownloader&) = delete;
    HTTPDownloader& operator=(const HTTPDownloader&) = delete;

    // With `maxBytes`, a body larger than that is not downloaded further: the
    // download fails, and TooLarge() tells why.
    void Start(const std::string& url, const std::string& path,
               std::optional<std::uint32_t> maxBytes = std::nullopt);

    State GetState() const { return download_.GetState(); }
    // Signed: the dialog divides by it as such; 0 until the length is known.
    std::int32_t GetTotalSize() const {
        return static_cast<std::int32_t>(download_.GetTotalSize());
    }
    std::uint32_t GetDownloadedSize() const { return download_.GetDownloadedSize(); }
    std::uint32_t GetRemainSeconds() const { return download_.GetRemainSeconds(); }
    std::uint32_t GetBps() const { return download_.GetBps(); }
    std::string GetErrorText() const { return download_.GetErrorText(); }
    // True when the last download failed for passing its limit.
    bool TooLarge() const {
        return GetState() == State::Failed &&
               download_.GetLastError() == ::HTTPDownloader::kFileTooLarge;
    }
    // The target path given to the last Start.
    const std::string& GetPath() const { return path_; }

private:
    ::HTTPDownloader download_;
    std::string path_;
};

} // namespace mini
