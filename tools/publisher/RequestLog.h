#pragma once

#include <mutex>
#include <string>

namespace publisher {

// One line per request: the request line, a tab, and "Range: " with the Range
// header's value or "-" when there is none, for example
//   GET /data.bin HTTP/1.1<TAB>Range: bytes=1000-
// Written to a file (appended) or, without one, to standard output.
class RequestLog {
public:
    explicit RequestLog(const std::string& path);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void Write(const std::string& requestLine, const std::string* range);

private:
    std::mutex mutex_;
    int fd_ = 1;
    bool ownsFd_ = false;
};

} // namespace publisher
