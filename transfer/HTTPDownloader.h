#pragma once

#include "platform/Inet.h"
#include "transfer/DownloadFile.h"
#include "transfer/HttpErrorType.h"
#include "transfer/ResumeTail.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Fetches one URL by HTTP GET into one file on a thread of its own. The owner
// starts it, polls its state and counters, reads the error text, code and last
// error once it has failed, and may cancel it. Cancelled while data is being
// written, it leaves the resume tail given to Start at the end of the file, so
// that a later download can go on at (file size - 8) with a range request.
//
// Thread use: Start, Close and the destructor belong to the owner's thread;
// the getters and Cancel may be called from any thread at any time.
class HTTPDownloader {
public:
    enum State : std::int32_t { Running = 0, Done = 1, Cancelled = 2, Failed = 3, Idle = 4 };

    static constexpr std::uint32_t kBufferSize = 2097152;
    static constexpr int kTimeoutRetries = 10;
    // Windows' ERROR_FILE_TOO_LARGE: the last error of a Content-Length of 4 GiB or more.
    static constexpr std::uint32_t kFileTooLarge = 223;
    // Windows' ERROR_SHARING_VIOLATION: the last error (code QueryLengthFailed)
    // when another program holds the target file locked; its bytes stay.
    static constexpr std::uint32_t kSharingViolation = 32;

    struct Options {
        bool pauseBetweenBlocks = true; // 100 ms after each written block
        bool tailOnCancel = true;
    };

    HTTPDownloader();
    explicit HTTPDownloader(Options options);
    virtual ~HTTPDownloader();
    HTTPDownloader(const HTTPDownloader&) = delete;
    HTTPDownloader& operator=(const HTTPDownloader&) = delete;

    // Waits for an earlier download of this object, then starts fetching `url`
    // into `path` from byte `offset` (0: the file is created or emptied; more:
    // its first `offset` bytes are kept and "Range: bytes=<offset>-" is sent).
    // A part (206) is taken only as that range to the end of the file, by its
    // Content-Range; any other fails (code BadStatus, last error 12152) before
    // the file is touched.
    // With `maxBytes`, a body of more bytes fails (code QueryLengthFailed, last
    // error kFileTooLarge): before any of it is read when its length says so,
    // else once the bytes received pass the bound, none of which past it is
    // stored. A body is only read with its length announced, and never past it.
    void Start(const std::string& url, const std::string& path, std::int32_t offset,
               const ResumeTail& tail, std::optional<std::uint32_t> maxBytes = std::nullopt);
    // Asks the download to stop and returns at once.
    void Cancel();
    // Waits for the download thread, releases the connection and the buffer, and
    // sets the counters to 0; the error text, code and last error stay.
    void Close();

    State GetState() const;
    std::uint32_t GetTotalSize() const;
    std::uint32_t GetDownloadedSize() const;
    std::uint32_t GetRemainSeconds() const;
    std::uint32_t GetBps() const;
    std::string GetErrorText() const;
    HTTP_ERROR_TYPE GetErrorCode() const;
    std::uint32_t GetLastError() const;

private:
    void Download();
    void Fetch(std::optional<DownloadFile>& file);
    void ReadBody(std::optional<DownloadFile>& file, std::uint64_t writeOffset);
    void FinishResumeOfCompleteFile();
    void FailToOpen(int error);
    void CancelWithTail(std::optional<DownloadFile>& file);
    bool CancelRequested() const;
    void Fail(HTTP_ERROR_TYPE code, std::string text, std::optional<std::uint32_t> lastError);
    void Finish(State state);

    const Options options_;
    std::string url_;
    std::string path_;
    std::int32_t offset_ = 0;
    std::optional<std::uint32_t> maxBytes_;
    ResumeTail tail_;
    std::thread thread_;
    platform::InetHandlePtr internet_;
    platform::InetHandlePtr request_;
    std::unique_ptr<char[]> buffer_;

    std::atomic<State> state_{Idle};
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint32_t> totalSize_{0};
    std::atomic<std::uint32_t> downloaded_{0};
    std::atomic<std::uint32_t> remainSeconds_{0};
    std::atomic<std::uint32_t> bps_{0};
    std::atomic<HTTP_ERROR_TYPE> errorCode_{InternetOpenFailed};
    std::atomic<std::uint32_t> lastError_{0xFFFFFFFF};
    mutable std::mutex errorTextMutex_;
    std::string errorText_;
};
