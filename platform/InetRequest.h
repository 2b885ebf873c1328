#pragma once

#include "platform/InetHandle.h"
#include "platform/InetResponseHeaders.h"
#include "platform/InetSession.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class CurlLibrary;

// The request handle of InternetOpenUrlA: one HTTP GET driven by libcurl on the
// calling thread. Open returns once the final response headers are in; Read
// then hands out the body, and its end only when the body is exactly as long
// as the headers announced. A read that meets the receive time-out leaves the
// transfer running, so the caller may simply read again; a request that
// stays below the stall floor (InetSessionSettings) is ended instead.
class InetRequest final : public InetHandle {
public:
    InetRequest(InetSessionSettings settings, std::uint32_t flags);
    ~InetRequest() override;

    // Sends the GET with the caller's extra header lines (CRLF separated, sent
    // as given) and waits for the final response headers, following redirects
    // to http and https. Returns ERROR_SUCCESS or the WinINet error.
    std::uint32_t Open(std::string_view url, std::string_view extraHeaders);

    // Fills up to `size` bytes; fewer only at the end of the body, on the
    // receive time-out, on a stall or on cancellation after some bytes
    // arrived. Zero bytes with ERROR_SUCCESS is the end of the body; a body
    // that ends short of its Content-Length fails with 12031 instead, one
    // that runs past it with 12152 (none of its bytes past it handed out).
    std::uint32_t Read(char* buffer, std::uint32_t size, std::uint32_t& read);

    const InetResponseHeaders& Headers() const { return headers_; }

private:
    // A handle exists only once libcurl is loaded.
    struct EasyDeleter {
        void operator()(CURL* easy) const;
    };
    struct MultiDeleter {
        void operator()(CURLM* multi) const;
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const;
    };
    using Clock = std::chrono::steady_clock;

    std::uint32_t StartTransfer(const std::string& url);
    void StopTransfer();
    // One round of libcurl work. Returns false when libcurl itself broke down.
    bool Perform();
    // Waits for socket activity, at most `limit`.
    void Wait(Clock::duration limit);
    bool Cancelled() const;
    // Adds `waited` to the stall floor's window. True once the request has
    // stalled: the transfer is then stopped.
    bool Stalled(Clock::duration waited);
    // Target of a redirect to follow, empty when the response is final.
    std::uint32_t RedirectTarget(std::string& target) const;
    std::uint32_t TransferError() const;
    void TakePending();

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

    const CurlLibrary* const curl_; // null when libcurl is unavailable
    const InetSessionSettings settings_;
    const std::uint32_t flags_;
    std::string url_;
    std::unique_ptr<curl_slist, ListDeleter> headerList_;
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    char curlError_[CURL_ERROR_SIZE] = {};

    InetResponseHeaders headers_;
    bool finished_ = false;      // libcurl reported the transfer done
    CURLcode result_ = CURLE_OK; // its result
    bool paused_ = false;        // OnBody refused a block; libcurl holds it
    bool activity_ = false;      // bytes arrived since the last look
    std::string pending_;        // body bytes that did not fit the caller's buffer
    std::size_t pendingStart_ = 0;
    std::optional<std::uint64_t> announced_; // the body's length, by the final headers
    std::uint64_t received_ = 0;             // body bytes taken from libcurl
    bool overrun_ = false;                   // libcurl offered bytes past announced_
    // The stall floor: body bytes and time spent waiting since the window
    // began; a window begins anew once it holds the floor's bytes.
    std::uint64_t floorBytes_ = 0;
    Clock::duration floorWaited_{};
    bool stalled_ = false;
    char* dest_ = nullptr; // the caller's buffer during Read
    std::size_t destSize_ = 0;
    std::size_t destUsed_ = 0;
};

} // namespace platform
