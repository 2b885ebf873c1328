/*
 * Downloads one URL into a file on a background thread and exposes its progress through atomics
 * that another thread polls. Start resets the state, records the request and launches Download,
 * which runs Fetch. Fetch opens the session, sends the request with an optional Range header,
 * checks the status, coding and length, and opens the target through DownloadFile. ReadBody then
 * copies blocks until the body ends. Each outcome ends in Finish or Fail, which publish state_
 * last with release ordering. Close joins the thread and runs before every new Start and on
 * destruction.
 */
#include "transfer/HTTPDownloader.h"

#include "platform/InetLog.h"
#include "transfer/ContentCoding.h"
#include "transfer/PartialContent.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace platform;

namespace {

// RELOAD and NO_CACHE_WRITE send each request to the server and keep no cached copy. Cookies and
// any user interface are turned off.
constexpr std::uint32_t kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                        INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
// This pause is used only when options_.pauseBetweenBlocks is set, to slow the read loop.
constexpr auto kPauseBetweenBlocks = std::chrono::milliseconds(100);

// Error texts are cut to 1023 characters.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // vsnprintf stops at the buffer's end and always ends the text with a null, so a long text is
    // cut rather than overflowing.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Only differences between two ticks are used, so the cut to 32 bits still gives the right
// interval across a wrap, through unsigned subtraction.
std::uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string WriteFailedText(int error) {
    return Format("Failed to write file, Error:%d\n", error);
}

} // namespace

HTTPDownloader::HTTPDownloader() : HTTPDownloader(Options()) {}

HTTPDownloader::HTTPDownloader(Options options) : options_(options) {}

HTTPDownloader::~HTTPDownloader() {
    // The flag is set first so that a running download stops at its next check, and the join in
    // Close does not wait for the whole body.
    cancel_.store(true, std::memory_order_release);
    Close();
}

void HTTPDownloader::Start(const std::string& url, const std::string& path, std::int32_t offset,
                           const ResumeTail& tail, std::optional<std::uint32_t> maxBytes) {
    // The previous download thread is joined before its fields are overwritten, because the new
    // thread reads them without locks.
    Close();
    url_ = url;
    path_ = path;
    offset_ = offset;
    maxBytes_ = maxBytes;
    cancel_.store(false, std::memory_order_release);
    tail_ = tail;
    // Running is published before the thread exists, so a caller polling right after Start never
    // sees the previous outcome.
    state_.store(Running, std::memory_order_release);
    {
        const std::lock_guard lock(errorTextMutex_);
        errorText_.clear();
    }
    // libcurl starts here, on the thread that starts the download, not on
    // the download thread: its start reads the environment. When it cannot
    // be had (the reason is logged once), the download thread's InternetOpenA
    // fails too, with 12004 (internal error): InternetOpenFailed.
    static_cast<void>(InetStartUp());
    try {
        thread_ = std::thread(&HTTPDownloader::Download, this);
    } catch (const std::exception& e) {
        qCWarning(lcInet, "starting the download of %s failed: %s", url_.c_str(), e.what());
        // Without a thread, the failure is recorded here, so the state does not stay Running.
        Fail(OtherError, e.what(), std::nullopt);
    }
}

void HTTPDownloader::Cancel() {
    // This only sets the flag. The download thread notices it at its next check, or through the
    // cancel flag handed to the session, and then ends as Cancelled.
    cancel_.store(true, std::memory_order_release);
}

// The join comes first because the thread may still use the handles and the buffer that are reset
// below. State, error code and error text are kept; only the progress counters return to zero.
void HTTPDownloader::Close() {
    if (thread_.joinable()) {
        thread_.join();
    }
    request_.reset();
    internet_.reset();
    buffer_.reset();
    totalSize_.store(0);
    downloaded_.store(0);
    remainSeconds_.store(0);
    bps_.store(0);
}

HTTPDownloader::State HTTPDownloader::GetState() const {
    return state_.load(std::memory_order_acquire);
}
std::uint32_t HTTPDownloader::GetTotalSize() const {
    return totalSize_.load();
}
std::uint32_t HTTPDownloader::GetDownloadedSize() const {
    return downloaded_.load();
}
std::uint32_t HTTPDownloader::GetRemainSeconds() const {
    return remainSeconds_.load();
}
std::uint32_t HTTPDownloader::GetBps() const {
    return bps_.load();
}
HTTP_ERROR_TYPE HTTPDownloader::GetErrorCode() const {
    return errorCode_.load();
}
std::uint32_t HTTPDownloader::GetLastError() const {
    return lastError_.load();
}

// The text is a std::string that the download thread writes, so it is copied under the mutex,
// unlike the atomic fields.
std::string HTTPDownloader::GetErrorText() const {
    const std::lock_guard lock(errorTextMutex_);
    return errorText_;
}

void HTTPDownloader::Download() {
    std::optional<DownloadFile> file;
    try {
        Fetch(file);
    } catch (const std::exception& e) {
        qCWarning(lcInet, "download of %s failed: %s", url_.c_str(), e.what());
        // Re-recording the current text under OtherError publishes Failed only after the file's
        // descriptor and lock have been released.
        if (file) {
            file.reset(); // closed first; the text stays as it was
            Fail(OtherError, GetErrorText(), std::nullopt);
        } else {
            Fail(OtherError, e.what(), std::nullopt);
        }
    }
}

void HTTPDownloader::Fetch(std::optional<DownloadFile>& file) {
    // The agent string is empty, and the proxy comes from the preconfigured settings.
    internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet_) {
        const std::uint32_t error = InetGetLastError();
        return Fail(InternetOpenFailed, Format("Failed in call to InternetOpen, Error:%d\n", error),
                    error);
    }
    // Waits on a stalled server watch the cancel flag, so Cancel and the
    // destructor are not held up by the network.
    if (!InetSetCancelFlag(internet_.get(), &cancel_)) {
        qCWarning(lcInet, "download of %s cannot be cancelled while it waits (error %u)",
                  url_.c_str(), InetGetLastError());
    }
    // This check catches a cancel that arrived before the flag was attached to the session.
    if (CancelRequested()) {
        return Finish(Cancelled);
    }

    // A 32-bit offset needs at most 11 characters, so the header fits. For example, offset 1000
    // gives "Range: bytes=1000-".
    char range[63] = "";
    if (offset_ != 0) {
        std::snprintf(range, sizeof range, "Range: bytes=%d-", offset_);
    }
    const auto rangeLength = static_cast<std::uint32_t>(std::strlen(range));
    // An empty range passes no headers at all, so offset 0 asks for the whole resource.
    request_.reset(InternetOpenUrlA(internet_.get(), url_.c_str(), rangeLength ? range : nullptr,
                                    rangeLength, kRequestFlags, 0));
    if (!request_) {
        const std::uint32_t error = InetGetLastError();
        // A cancelled operation counts as a cancel only when this downloader asked for it;
        // otherwise it is an ordinary failure.
        if (error == ERROR_INTERNET_OPERATION_CANCELLED && CancelRequested()) {
            return Finish(Cancelled);
        }
        return Fail(InternetOpenUrlFailed,
                    Format("Failed in call to InternetOpenUrl, Error:%d\n", error), error);
    }
    if (CancelRequested()) {
        return Finish(Cancelled);
    }

    char text[64];
    std::uint32_t length = sizeof text;
    if (!HttpQueryInfoA(request_.get(), HTTP_QUERY_STATUS_CODE, text, &length, nullptr)) {
        const std::uint32_t error = InetGetLastError();
        return Fail(
            QueryStatusFailed,
            Format("Failed in call to HttpQueryInfo for HTTP query status code, Error:%d\n", error),
            error);
    }
    // Text such as "206" parses to 206; text that cannot be parsed gives 0 and falls into
    // BadStatus below.
    const auto status = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    // A 416 for a positive offset means the requested range starts at or past the server's end, so
    // it is handled as the resume of a file that is already whole.
    if (status == 416 && offset_ > 0) {
        return FinishResumeOfCompleteFile();
    }
    if (status != 200 && status != 206) {
        return Fail(BadStatus,
                    Format("Failed to retrieve a HTTP 200 or 206 status, Status Code:%d\n", status),
                    status);
    }
    // A server that ignores the range sends the whole resource: write it from
    // byte 0 rather than behind the part already there. A part (checked
    // below) goes on behind it.
    const std::uint64_t writeOffset = status == 206 ? static_cast<std::uint64_t>(offset_) : 0;
    if (offset_ > 0 && status == 200) {
        qCInfo(lcInet, "%s: range ignored by the server, downloading it whole", url_.c_str());
    }
    // The file must receive the resource's own bytes. No coding is asked for,
    // so one that the server chose by itself is refused rather than stored
    // as the file; a part of an encoded body (a resumed range) could not be
    // decoded on its own anyway.
    if (const std::string codings = BodyCodings(request_.get()); !codings.empty()) {
        return Fail(OtherError,
                    Format("Failed to store a HTTP body with Content-Encoding: %s, Error:%d\n",
                           codings.c_str(), ERROR_INTERNET_DECODING_FAILED),
                    ERROR_INTERNET_DECODING_FAILED);
    }

    length = sizeof text;
    if (!HttpQueryInfoA(request_.get(), HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr)) {
        const std::uint32_t error = InetGetLastError();
        return Fail(
            QueryLengthFailed,
            Format("Failed in call to HttpQueryInfo for HTTP query status code, Error:%d\n", error),
            error);
    }
    // The length is parsed as 64-bit, so a value above 4294967295 is caught before it is narrowed
    // into the 32-bit counters.
    const unsigned long long contentLength = std::strtoull(text, nullptr, 10);
    if (contentLength > std::numeric_limits<std::uint32_t>::max()) {
        return Fail(QueryLengthFailed,
                    Format("Content-Length %llu is too large, a download holds at most "
                           "4294967295 bytes\n",
                           contentLength),
                    kFileTooLarge);
    }
    // The bound applies to this response's length, which for a 206 is only the part behind the
    // offset.
    if (maxBytes_ && contentLength > *maxBytes_) {
        return Fail(QueryLengthFailed,
                    Format("Content-Length %llu is too large, this download holds at most %u "
                           "bytes\n",
                           contentLength, *maxBytes_),
                    kFileTooLarge);
    }
    // A part is stored only as the range asked for: any other would be
    // written as bytes of the file that they are not.
    if (status == 206) {
        // A non-empty text names what disagreed with the requested range; it is logged and put
        // into the error text.
        if (const std::string mismatch = PartialContentMismatch(
                request_.get(), static_cast<std::uint64_t>(offset_), contentLength);
            !mismatch.empty()) {
            qCWarning(lcInet, "%s: refused a 206 answer to a range from byte %d: %s", url_.c_str(),
                      offset_, mismatch.c_str());
            return Fail(BadStatus,
                        Format("Failed to take a HTTP 206 status: %s, Error:%d\n", mismatch.c_str(),
                               ERROR_HTTP_INVALID_SERVER_RESPONSE),
                        ERROR_HTTP_INVALID_SERVER_RESPONSE);
        }
    }
    // The length is published only after it has passed every check, and ReadBody reads it back as
    // its target.
    totalSize_.store(static_cast<std::uint32_t>(contentLength));
    if (CancelRequested()) {
        return Finish(Cancelled);
    }

    // The buffer lasts until Close. make_unique_for_overwrite leaves its bytes uninitialized, as
    // every read fills them before use.
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
    int error = 0;
    // For example, with offset 500, a 206 keeps the file and writes from byte 500, while a 200
    // uses Mode::Empty and writes from byte 0 over a cleared file.
    file = DownloadFile::Open(
        path_, writeOffset == 0 ? DownloadFile::Mode::Empty : DownloadFile::Mode::Keep, error);
    // Seeking positions the write at the resume point; for writeOffset 0 it is the start of the
    // file.
    if (!file || !file->Seek(writeOffset, error)) {
        file.reset();
        return FailToOpen(error);
    }
    ReadBody(file, writeOffset);
}

void HTTPDownloader::ReadBody(std::optional<DownloadFile>& file, std::uint64_t writeOffset) {
    // total is 0 when the length reads as 0, so the short-body test below then accepts a body of
    // any length.
    const std::uint32_t total = totalSize_.load();
    const std::uint32_t start = TickCount();
    std::uint32_t previous = start;
    std::uint32_t windowTime = 0;
    std::uint64_t windowBytes = 0;
    std::uint32_t downloaded = 0;
    // Timeouts are retried up to kTimeoutRetries times over the whole body, not per block.
    int retries = 0;
    int error = 0;
    for (;;) {
        // With a bound, no more than one byte past it is asked for: that byte
        // shows a body too large, whatever its headers announced.
        std::uint32_t wanted = kBufferSize;
        if (maxBytes_) {
            // For example, with maxBytes 100 and 60 bytes already read, at most 41 are asked for,
            // so byte 101 shows an oversized body without reading further.
            wanted = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(wanted, std::uint64_t{*maxBytes_} - downloaded + 1));
        }
        std::uint32_t got = 0;
        if (!InternetReadFile(request_.get(), buffer_.get(), wanted, &got)) {
            const std::uint32_t readError = InetGetLastError();
            if (readError == ERROR_INTERNET_OPERATION_CANCELLED && CancelRequested()) {
                return CancelWithTail(file);
            }
            lastError_.store(readError);
            // Only timeouts are retried, reading again at the same place; the counter is never
            // reset.
            if (retries < kTimeoutRetries && readError == ERROR_INTERNET_TIMEOUT) {
                ++retries;
                continue;
            }
            file.reset();
            return Fail(ReadFailed,
                        Format("Failed in call to InternetReadFile, Error:%d\n", readError),
                        readError);
        }
        if (got == 0) {
            if (downloaded < total) {
                // The connection ended before the announced length: never a whole file.
                file.reset();
                return Fail(ReadFailed,
                            Format("Failed in call to InternetReadFile, Error:%d\n",
                                   ERROR_INTERNET_CONNECTION_RESET),
                            ERROR_INTERNET_CONNECTION_RESET);
            }
            // Cut what an older, longer file left behind the data (a resume tail).
            if (!file->Resize(writeOffset + downloaded, error) || !file->Close(error)) {
                // The object is reset even when Close already ran, since Close left it holding -1.
                file.reset();
                return Fail(OtherError, WriteFailedText(error), std::nullopt);
            }
            // For example, a resume at 500 with 300 bytes read cuts the file to 800, dropping the
            // tail that the last cancel appended.
            file.reset();
            return Finish(Done);
        }
        // This is checked before writing, so no byte past the bound reaches the file.
        if (maxBytes_ && std::uint64_t{downloaded} + got > *maxBytes_) {
            file.reset();
            return Fail(QueryLengthFailed,
                        Format("The body passes %u bytes, this download holds at most %u bytes\n",
                               *maxBytes_, *maxBytes_),
                        kFileTooLarge);
        }
        if (!file->Write(buffer_.get(), got, error)) {
            file.reset();
            return Fail(OtherError, WriteFailedText(error), std::nullopt);
        }
        // downloaded counts only this response's bytes, not the offset already on disk.
        downloaded += got;
        downloaded_.store(downloaded);
        windowBytes += got;

        const std::uint32_t now = TickCount();
        // Speed is bytes over a window of just over a second. For example, 150000 bytes in 1200 ms
        // gives 125000 bytes per second.
        windowTime += now - previous;
        previous = now;
        if (windowTime > 1000) {
            bps_.store(static_cast<std::uint32_t>(static_cast<double>(windowBytes) /
                                                  (static_cast<double>(windowTime) / 1000.0)));
            windowTime = 0;
            windowBytes = 0;
        }
        // The remaining time scales the elapsed time by bytes left over bytes done: 2000 ms for
        // 100 of 500 bytes gives 8 seconds. downloaded is never 0 here, because got was positive;
        // a negative estimate clamps to 0.
        const double left = static_cast<double>(now - start) / static_cast<double>(downloaded) *
                            (static_cast<double>(total) - static_cast<double>(downloaded)) / 1000.0;
        remainSeconds_.store(static_cast<std::uint32_t>(
            std::clamp(left, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()))));

        // Cancel is checked after each block, so a cancel stops at a block boundary with
        // everything read so far on disk.
        if (CancelRequested()) {
            return CancelWithTail(file);
        }
        if (options_.pauseBetweenBlocks) {
            std::this_thread::sleep_for(kPauseBetweenBlocks);
        }
    }
}

void HTTPDownloader::FinishResumeOfCompleteFile() {
    // 416 to "bytes=<offset>-": nothing lies behind the offset, so the file was
    // already whole when it was cancelled, and dropping the tail completes it.
    // A server that names another size holds a different file: the download
    // fails, also without the tail, so that the next one starts afresh.
    const auto badStatus = [this] {
        Fail(BadStatus,
             Format("Failed to retrieve a HTTP 200 or 206 status, Status Code:%d\n", 416), 416);
    };
    int error = 0;
    std::optional<DownloadFile> file =
        DownloadFile::Open(path_, DownloadFile::Mode::Existing, error);
    // A file that another program locks is reported as in use rather than as a 416, and it is left
    // untouched.
    if (!file && error == EWOULDBLOCK) {
        return FailToOpen(error);
    }
    std::uint64_t size = 0;
    // A missing file, or one shorter than offset_, cannot have been whole, so the 416 stands as a
    // bad status.
    if (!file || !file->Size(size, error) || size < static_cast<std::uint64_t>(offset_)) {
        return badStatus();
    }
    // Cutting to offset_ removes the resume tail appended on cancel. For example, offset 800 on an
    // 850-byte file leaves the 800 data bytes.
    if (!file->Resize(static_cast<std::uint64_t>(offset_), error) || !file->Close(error)) {
        file.reset();
        return Fail(OtherError, WriteFailedText(error), std::nullopt);
    }
    file.reset();
    char range[64];
    std::uint32_t length = sizeof range;
    unsigned long long serverSize = 0;
    // The tail is cut before the Content-Range check, so a mismatch also leaves the file without
    // it. A header that is absent or cannot be parsed does not count as a mismatch.
    if (HttpQueryInfoA(request_.get(), HTTP_QUERY_CONTENT_RANGE, range, &length, nullptr) &&
        std::sscanf(range, "bytes */%llu", &serverSize) == 1 &&
        serverSize != static_cast<unsigned long long>(offset_)) {
        qCWarning(lcInet, "%s: the server's file has %llu bytes, the resumed one %d", url_.c_str(),
                  serverSize, offset_);
        return badStatus();
    }
    Finish(Done);
}

void HTTPDownloader::FailToOpen(int error) {
    // A target that another program holds is a file in use, as Windows
    // reports one opened without write sharing; it was not changed.
    if (error == EWOULDBLOCK) {
        // Both cases report QueryLengthFailed, so only the last error tells a held file apart from
        // any other open failure.
        return Fail(QueryLengthFailed, Format("Failed to open file, Error:%u\n", kSharingViolation),
                    kSharingViolation);
    }
    Fail(QueryLengthFailed, Format("Failed to open file, Error:%d\n", error), error);
}

void HTTPDownloader::CancelWithTail(std::optional<DownloadFile>& file) {
    int error = 0;
    // With tailOnCancel, the resume tail is appended right after the data written so far. A failed
    // write or close is only logged, and the download still ends Cancelled.
    if (options_.tailOnCancel &&
        !file->Write(tail_.GetBytes().data(), tail_.GetBytes().size(), error)) {
        qCWarning(lcInet, "%s: writing the resume tail failed: %s", path_.c_str(),
                  std::strerror(error));
    }
    if (!file->Close(error)) {
        qCWarning(lcInet, "%s: closing the cancelled download failed: %s", path_.c_str(),
                  std::strerror(error));
    }
    // The object is reset after Close, so its destructor finds -1 and does nothing more.
    file.reset();
    Finish(Cancelled);
}

bool HTTPDownloader::CancelRequested() const {
    return cancel_.load(std::memory_order_acquire);
}

void HTTPDownloader::Fail(HTTP_ERROR_TYPE code, std::string text,
                          std::optional<std::uint32_t> lastError) {
    {
        const std::lock_guard lock(errorTextMutex_);
        errorText_ = std::move(text);
    }
    // The code and the last error are stored before state_, whose release store lets a reader that
    // sees Failed also see them.
    errorCode_.store(code);
    // Without a value, the previous last error stays, such as one stored by a failed read.
    if (lastError) {
        lastError_.store(*lastError);
    }
    state_.store(Failed, std::memory_order_release);
}

void HTTPDownloader::Finish(State state) {
    // The error code and last error from earlier runs stay as they were; Start clears only the
    // text.
    state_.store(state, std::memory_order_release);
}
