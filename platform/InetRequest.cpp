/*
 * Runs one HTTP(S) GET for a request handle through the libcurl multi interface, pumped from the
 * caller's own thread. Open starts a transfer and drives it until the header block is complete. It
 * refuses blocks that frame the body ambiguously and follows redirects itself, starting a new
 * transfer for each hop. Read then drives the same transfer: libcurl's body callback copies
 * straight into the caller's buffer and keeps any excess in a pending buffer. Both loops share the
 * cancel flag, the receive time-out and the stall floor, and Read needs a successful Open first.
 */
#include "platform/InetRequest.h"

#include "platform/CurlLibrary.h"
#include "platform/InetDefs.h"
#include "platform/InetErrorMap.h"
#include "platform/InetFraming.h"
#include "platform/InetUrl.h"

#include "platform/InetLog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform {
namespace {

// Open fails with ERROR_HTTP_REDIRECT_FAILED when the eleventh response is still a redirect, so
// ten hops are followed after the first request.
constexpr int kMaxRedirects = 10;
// How often a wait looks at the caller's cancel flag.
constexpr auto kCancelPoll = std::chrono::milliseconds(50);
// Passed to libcurl as CURLOPT_BUFFERSIZE: 256 KiB.
constexpr long kCurlBufferSize = 256 * 1024;

// The redirect statuses that are followed; any other status, 300 and 304 among them, comes back to
// the caller unchanged.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// WinINet separates bypass entries with ';' or blanks, libcurl with commas.
std::string BypassList(std::string bypass) {
    // Example: "localhost;*.lan example.org" becomes "localhost,*.lan,example.org".
    std::replace_if(
        bypass.begin(), bypass.end(), [](char c) { return c == ';' || c == ' '; }, ',');
    return bypass;
}

// "https" for an https URL, else "http" (the only schemes requested).
std::string_view Scheme(std::string_view url) {
    constexpr std::string_view kHttps = "https:";
    const bool https = url.size() >= kHttps.size() &&
                       std::equal(kHttps.begin(), kHttps.end(), url.begin(), [](char a, char b) {
                           return a == std::tolower(static_cast<unsigned char>(b));
                       });
    return https ? "https" : "http";
}

} // namespace

void InetRequest::EasyDeleter::operator()(CURL* easy) const {
    CurlLibrary::Get()->easyCleanup(easy);
}

void InetRequest::MultiDeleter::operator()(CURLM* multi) const {
    CurlLibrary::Get()->multiCleanup(multi);
}

void InetRequest::ListDeleter::operator()(curl_slist* list) const {
    CurlLibrary::Get()->slistFreeAll(list);
}

// curl_ may be null, and multi_ is then null too, as it also is when multiInit fails. Open checks
// both before any use, so the constructor itself cannot fail.
InetRequest::InetRequest(InetSessionSettings settings, std::uint32_t flags)
    : InetHandle(Kind::Request), curl_(CurlLibrary::Get()), settings_(std::move(settings)),
      flags_(flags), multi_(curl_ ? curl_->multiInit() : nullptr) {}

// Takes the easy handle off the multi handle while both still exist.
InetRequest::~InetRequest() {
    StopTransfer();
}

std::uint32_t InetRequest::Open(std::string_view url, std::string_view extraHeaders) {
    if (!curl_) {
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
    if (!multi_) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // Splits the extra headers on LF and drops one trailing CR per line and every blank line.
    // Example: "A: 1\r\nB: 2\r\n" adds the two entries "A: 1" and "B: 2".
    while (!extraHeaders.empty()) {
        const auto end = extraHeaders.find('\n');
        std::string_view line = extraHeaders.substr(0, end);
        extraHeaders =
            end == std::string_view::npos ? std::string_view() : extraHeaders.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // On failure libcurl returns null and the old list stays owned by headerList_. When a list
        // already exists, libcurl returns that same head, so calling reset without the release
        // first would free the list that was just appended to.
        curl_slist* list = curl_->slistAppend(headerList_.get(), std::string(line).c_str());
        if (!list) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        headerList_.release();
        headerList_.reset(list);
    }

    std::string target;
    // The first URL is resolved with an empty base; later hops are resolved against the URL that
    // answered, in RedirectTarget.
    if (const std::uint32_t rc = ResolveHttpUrl(url, std::string(), target); rc != ERROR_SUCCESS) {
        qCWarning(lcInet, "refused URL \"%.*s\" (error %u)", int(url.size()), url.data(), rc);
        return rc;
    }
    const std::chrono::milliseconds receiveTimeout(settings_.receiveTimeoutMs);
    for (int redirects = 0;; ++redirects) {
        if (const std::uint32_t rc = StartTransfer(target); rc != ERROR_SUCCESS) {
            return rc;
        }
        bool requestSent = false;
        // Both clocks restart on every pass until the request is seen sent, so neither the receive
        // time-out nor the stall floor counts time spent connecting.
        Clock::time_point idleSince = Clock::now();
        Clock::time_point looked = idleSince;
        while (!headers_.Complete()) {
            if (!Perform()) {
                return ERROR_INTERNET_INTERNAL_ERROR;
            }
            if (headers_.Complete()) {
                break;
            }
            if (finished_) {
                return TransferError();
            }
            const Clock::time_point now = Clock::now();
            if (!requestSent) {
                curl_off_t sentAt = 0;
                // The pretransfer time stays 0 until libcurl is about to send the request, so a
                // positive value marks the end of connection set-up.
                curl_->easyGetinfo(easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &sentAt);
                requestSent = sentAt > 0;
                idleSince = now;
                looked = now;
            }
            if (activity_) {
                activity_ = false;
                idleSince = now;
            }
            if (Cancelled()) {
                return ERROR_INTERNET_OPERATION_CANCELLED;
            }
            // Interim responses and a header block that trickles restart the
            // receive time-out, but bring no body: the floor ends them.
            if (requestSent && Stalled(now - looked)) {
                return ERROR_INTERNET_TIMEOUT;
            }
            looked = now;
            // A receive time-out of 0 means no receive limit, and then only the cancel flag and
            // the stall floor end the wait.
            if (!requestSent || settings_.receiveTimeoutMs == 0) {
                Wait(kCancelPoll); // connecting: libcurl's connect time-out applies
                continue;
            }
            // Example: with a 30000 ms receive time-out and 29980 ms of idle time, the wait is
            // min(20 ms, 50 ms) = 20 ms, so the time-out is seen close to its deadline.
            const auto idle = now - idleSince;
            if (idle >= receiveTimeout) {
                qCWarning(lcInet, "no response headers from %s in time", url_.c_str());
                return ERROR_INTERNET_TIMEOUT;
            }
            Wait(std::min<Clock::duration>(receiveTimeout - idle, kCancelPoll));
        }
        // The body is read as libcurl frames it: only a response that frames
        // it in one way is taken, so that what libcurl hands over is what
        // the headers announce.
        if (const std::string conflict = FramingConflict(headers_); !conflict.empty()) {
            qCWarning(lcInet, "refused the response from %s: %s", url_.c_str(), conflict.c_str());
            // The transfer is dropped, so no body of the refused response is read.
            StopTransfer();
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        }
        std::string next;
        if (const std::uint32_t rc = RedirectTarget(next); rc != ERROR_SUCCESS) {
            return rc;
        }
        // An empty target means this response is final, and its transfer stays live for Read.
        if (next.empty()) {
            return ERROR_SUCCESS;
        }
        if (redirects == kMaxRedirects) {
            qCWarning(lcInet, "too many redirects, the last to %s", next.c_str());
            return ERROR_HTTP_REDIRECT_FAILED;
        }
        // StartTransfer tears down the current transfer before starting the next hop.
        target = std::move(next);
    }
}

std::uint32_t InetRequest::Read(char* buffer, std::uint32_t size, std::uint32_t& read) {
    read = 0;
    if (stalled_) {
        return ERROR_INTERNET_TIMEOUT; // at once: the transfer is gone
    }
    // stalled_ is tested first because Stalled also drops the easy handle, and that case reports
    // the time-out rather than an invalid handle. A failed Open leaves either no easy handle or an
    // incomplete header block.
    if (!easy_ || !headers_.Complete()) {
        return ERROR_INVALID_HANDLE;
    }
    // dest_ points OnBody at the caller's buffer for this call only. It is cleared before Read
    // returns, so a callback outside Read keeps its bytes in pending_.
    dest_ = buffer;
    destSize_ = size;
    destUsed_ = 0;
    // Bytes kept back by earlier callbacks go out first, so the body stays in order.
    TakePending();
    // The transfer is resumed only when there is room left in the caller's buffer.
    if (paused_ && destUsed_ < destSize_) {
        paused_ = false;
        // libcurl hands over the block it holds from within this call.
        if (const CURLcode rc = curl_->easyPause(easy_.get(), CURLPAUSE_CONT); rc != CURLE_OK) {
            qCWarning(lcInet, "resuming the transfer of %s failed: %s", url_.c_str(),
                      curl_->easyStrerror(rc));
        }
    }
    const std::chrono::milliseconds receiveTimeout(settings_.receiveTimeoutMs);
    std::uint32_t stop = ERROR_SUCCESS;
    Clock::time_point idleSince = Clock::now();
    Clock::time_point looked = idleSince;
    while (destUsed_ < destSize_ && !finished_) {
        if (!Perform()) {
            stop = ERROR_INTERNET_INTERNAL_ERROR;
            break;
        }
        if (destUsed_ >= destSize_ || finished_) {
            break;
        }
        const Clock::time_point now = Clock::now();
        if (activity_) {
            activity_ = false;
            idleSince = now;
        }
        if (Cancelled()) {
            stop = ERROR_INTERNET_OPERATION_CANCELLED;
            break;
        }
        if (Stalled(now - looked)) {
            stop = ERROR_INTERNET_TIMEOUT;
            break;
        }
        looked = now;
        const auto idle = now - idleSince;
        if (settings_.receiveTimeoutMs != 0 && idle >= receiveTimeout) {
            stop = ERROR_INTERNET_TIMEOUT;
            break;
        }
        Wait(settings_.receiveTimeoutMs == 0
                 ? Clock::duration(kCancelPoll)
                 : std::min<Clock::duration>(receiveTimeout - idle, kCancelPoll));
    }
    // Fits in 32 bits because destUsed_ never exceeds size.
    read = static_cast<std::uint32_t>(destUsed_);
    dest_ = nullptr;
    destSize_ = 0;
    destUsed_ = 0;
    if (read > 0) {
        return ERROR_SUCCESS; // bytes first; a stop or failure shows on the next read
    }
    if (stop != ERROR_SUCCESS) {
        return stop;
    }
    // Here nothing was read, nothing stopped the loop and the transfer is not finished, which
    // happens only when size is 0.
    if (!finished_) {
        return ERROR_SUCCESS;
    }
    // The end of the body only when it is the length announced. libcurl
    // frames the body by the same length (Open refuses blocks it reads
    // otherwise), so this holds unless a reading was missed.
    if (overrun_) {
        qCWarning(lcInet, "the body of %s runs past its Content-Length of %llu", url_.c_str(),
                  static_cast<unsigned long long>(*announced_));
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    }
    if (result_ != CURLE_OK) {
        return TransferError();
    }
    // received_ counts every byte OnBody accepted, so a body shorter than its Content-Length fails
    // even when libcurl reports success.
    if (announced_ && received_ != *announced_) {
        qCWarning(lcInet, "the body of %s ended after %llu of its %llu bytes", url_.c_str(),
                  static_cast<unsigned long long>(received_),
                  static_cast<unsigned long long>(*announced_));
        return ERROR_INTERNET_CONNECTION_RESET;
    }
    return ERROR_SUCCESS;
}

// Every per-transfer field is reset so that no headers, counts or pending bytes carry over from
// the previous hop. stalled_ is not reset, so a request that stalled stays failed.
std::uint32_t InetRequest::StartTransfer(const std::string& url) {
    StopTransfer();
    headers_.Clear();
    finished_ = false;
    result_ = CURLE_OK;
    paused_ = false;
    activity_ = false;
    announced_.reset();
    received_ = 0;
    overrun_ = false;
    floorBytes_ = 0;
    floorWaited_ = Clock::duration::zero();
    pending_.clear();
    pendingStart_ = 0;
    url_ = url;
    curlError_[0] = '\0';

    easy_.reset(curl_->easyInit());
    if (!easy_) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    CURL* easy = easy_.get();
    CURLcode rc = CURLE_OK;
    // Each option is set only while every option before it succeeded, so rc ends as the first
    // failure and the remaining options are skipped.
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) {
            rc = curl_->easySetopt(easy, option, value);
        }
    };
    set(CURLOPT_ERRORBUFFER, curlError_);
    set(CURLOPT_URL, url_.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L); // followed here, so the final headers are known
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_BUFFERSIZE, kCurlBufferSize);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeoutMs));
    set(CURLOPT_HEADERFUNCTION, &InetRequest::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &InetRequest::OnBody);
    set(CURLOPT_WRITEDATA, this);
    if (headerList_) {
        set(CURLOPT_HTTPHEADER, headerList_.get());
    }
    if (!settings_.agent.empty()) {
        set(CURLOPT_USERAGENT, settings_.agent.c_str());
    }
    const std::string bypass = BypassList(settings_.proxyBypass);
    if (settings_.accessType == INTERNET_OPEN_TYPE_DIRECT) {
        // Not even the environment's proxy; with no list of hosts to bypass
        // it, libcurl would still read no_proxy for every transfer.
        set(CURLOPT_PROXY, "");
        set(CURLOPT_NOPROXY, "");
    } else if (settings_.accessType == INTERNET_OPEN_TYPE_PROXY) {
        set(CURLOPT_PROXY, settings_.proxy.c_str());
        set(CURLOPT_NOPROXY, bypass.c_str());
    } else {
        // The environment's proxies, as read when libcurl was loaded: libcurl
        // reads the environment again only when neither option is set.
        set(CURLOPT_PROXY, curl_->proxies.For(Scheme(url_)).c_str());
        set(CURLOPT_NOPROXY, curl_->proxies.NoProxy().c_str());
    }
    if (rc != CURLE_OK) {
        qCWarning(lcInet, "setting up the request for %s failed: %s", url_.c_str(),
                  curl_->easyStrerror(rc));
        return InetErrorFromTransfer(rc);
    }
    // On failure the easy handle is dropped, so a later Read finds no transfer.
    if (const CURLMcode mc = curl_->multiAddHandle(multi_.get(), easy); mc != CURLM_OK) {
        qCWarning(lcInet, "starting the request for %s failed: %s", url_.c_str(),
                  curl_->multiStrerror(mc));
        easy_.reset();
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
    return ERROR_SUCCESS;
}

// Does nothing when no transfer is live, so it can be called repeatedly.
void InetRequest::StopTransfer() {
    if (easy_) {
        curl_->multiRemoveHandle(multi_.get(), easy_.get());
        easy_.reset();
    }
}

// Does one non-blocking pass over the multi handle, and OnHeader and OnBody run inside it. Every
// queued message is drained, but only a completion for the current easy handle sets finished_ and
// result_.
bool InetRequest::Perform() {
    int running = 0;
    const CURLMcode mc = curl_->multiPerform(multi_.get(), &running);
    if (mc != CURLM_OK) {
        qCWarning(lcInet, "transfer of %s broke down: %s", url_.c_str(), curl_->multiStrerror(mc));
        return false;
    }
    int left = 0;
    while (const CURLMsg* message = curl_->multiInfoRead(multi_.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
            finished_ = true;
            result_ = message->data.result;
        }
    }
    return true;
}

// The wait is clamped to 1..1000 ms, so a remainder of zero or less still waits 1 ms. multiPoll
// returns early when there is socket activity.
void InetRequest::Wait(Clock::duration limit) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    const int timeout = static_cast<int>(std::clamp<long long>(ms, 1, 1000));
    if (const CURLMcode mc = curl_->multiPoll(multi_.get(), nullptr, 0, timeout, nullptr);
        mc != CURLM_OK) {
        qCWarning(lcInet, "waiting on %s failed: %s", url_.c_str(), curl_->multiStrerror(mc));
    }
}

// The cancel flag is optional; with none set, the request is never cancelled.
bool InetRequest::Cancelled() const {
    return settings_.cancel && settings_.cancel->load(std::memory_order_acquire);
}

// Keeps a floor of stallFloorBytes of body for every stallWindowMs of waiting; a window of 0 turns
// the floor off. Example: with a floor of 1024 bytes and a window of 10000 ms, only 500 bytes over
// 10 s of waits stalls the transfer. Reaching 1024 bytes at 9 s sets both counts back to zero, and
// the time of that call is not counted.
bool InetRequest::Stalled(Clock::duration waited) {
    if (settings_.stallWindowMs == 0) {
        return false;
    }
    if (floorBytes_ >= settings_.stallFloorBytes) {
        floorBytes_ = 0;
        floorWaited_ = Clock::duration::zero();
        return false;
    }
    floorWaited_ += waited;
    if (floorWaited_ < std::chrono::milliseconds(settings_.stallWindowMs)) {
        return false;
    }
    qCWarning(lcInet, "%s stalled: %llu bytes of body in %u ms, fewer than the %llu wanted",
              url_.c_str(), static_cast<unsigned long long>(floorBytes_), settings_.stallWindowMs,
              static_cast<unsigned long long>(settings_.stallFloorBytes));
    // The easy handle is dropped at once, and stalled_ makes every later Read fail with the
    // time-out.
    StopTransfer();
    stalled_ = true;
    return true;
}

// Leaves target empty when the response is final. A Location that ResolveHttpUrl refuses against
// the current URL fails the whole Open.
std::uint32_t InetRequest::RedirectTarget(std::string& target) const {
    target.clear();
    if ((flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT) || !IsRedirect(headers_.StatusCode())) {
        return ERROR_SUCCESS;
    }
    const std::optional<std::string> location = headers_.Value("Location");
    if (!location || location->empty()) {
        return ERROR_SUCCESS;
    }
    if (const std::uint32_t rc = ResolveHttpUrl(*location, url_, target); rc != ERROR_SUCCESS) {
        qCWarning(lcInet, "refused redirect from %s to \"%s\" (error %u)", url_.c_str(),
                  location->c_str(), rc);
        return ERROR_HTTP_REDIRECT_FAILED;
    }
    return ERROR_SUCCESS;
}

// CURLE_OK here means the transfer finished before it delivered what was waited for. The map would
// turn CURLE_OK into an internal error, so it gets a code of its own. The text from libcurl's
// error buffer is preferred in the log because it carries detail.
std::uint32_t InetRequest::TransferError() const {
    if (result_ == CURLE_OK) {
        qCWarning(lcInet, "%s ended without a response", url_.c_str());
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    }
    const std::uint32_t error = InetErrorFromTransfer(result_);
    qCWarning(lcInet, "transfer of %s failed: %s (error %u)", url_.c_str(),
              curlError_[0] ? curlError_ : curl_->easyStrerror(result_), error);
    return error;
}

// Copies as much of pending_ as fits after destUsed_. The pending buffer is emptied once it has
// been fully taken, so it does not keep growing. Example: with 100 bytes pending and 40 bytes of
// room, 40 are copied and 60 remain from pendingStart_ 40.
void InetRequest::TakePending() {
    const std::size_t available = pending_.size() - pendingStart_;
    const std::size_t count = std::min(available, destSize_ - destUsed_);
    std::memcpy(dest_ + destUsed_, pending_.data() + pendingStart_, count);
    destUsed_ += count;
    pendingStart_ += count;
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    }
}

// Runs for every header line libcurl delivers and returns the full count, because any other count
// makes libcurl abort. announced_ is set only when Feed returns true on a call that began with the
// block incomplete.
std::size_t InetRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<InetRequest*>(self);
    const std::size_t bytes = size * count;
    request.activity_ = true;
    const bool complete = request.headers_.Complete();
    if (request.headers_.Feed(std::string_view(data, bytes)) && !complete) {
        request.announced_ = AnnouncedLength(request.headers_);
    }
    return bytes;
}

// While Read runs, data goes straight into the caller's buffer and any excess goes to pending_.
// With no room, the callback pauses only if pending_ still holds unread bytes. Otherwise the whole
// block is kept in pending_.
std::size_t InetRequest::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<InetRequest*>(self);
    const std::size_t bytes = size * count;
    request.activity_ = true;
    const std::size_t room = request.dest_ ? request.destSize_ - request.destUsed_ : 0;
    if (room == 0 && request.pendingStart_ < request.pending_.size()) {
        request.paused_ = true; // libcurl keeps the block until Read asks again
        return CURL_WRITEFUNC_PAUSE;
    }
    // Compared against the bytes still allowed, so the check does no addition. Example: with 1000
    // announced and 900 received, a 150-byte block exceeds the 100 left and is refused.
    if (request.announced_ && bytes > *request.announced_ - request.received_) {
        request.overrun_ = true;
        return 0; // libcurl ends the transfer with a write error
    }
    request.received_ += bytes;
    // Body bytes also count toward the stall floor.
    request.floorBytes_ += bytes;
    const std::size_t now = std::min(room, bytes);
    if (now > 0) {
        std::memcpy(request.dest_ + request.destUsed_, data, now);
        request.destUsed_ += now;
    }
    request.pending_.append(data + now, bytes - now);
    return bytes;
}

} // namespace platform
