/*
 * Serves one HTTP/1.1 client connection of a static-file server that can inject faults into its
 * responses. Serve reads a request head, parses it and calls Answer, repeating until the client
 * leaves or a response ends the connection. Answer looks up the FaultRule for the path, which can
 * delay, corrupt, redirect, force a status, gzip, ignore ranges, fold a header or misstate the
 * length. It resolves the path under the served root and writes headers through SendHead and the
 * body through SendBody and SendPiece. Bytes received past one head stay in received_ for the next
 * request. Every answering method returns true only when the connection may carry another request.
 */
#include "Connection.h"

#include <chrono>
#include <thread>

#include "ByteRange.h"
#include "ContentType.h"
#include "GzipBody.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace publisher {
namespace {

// kMaxHead caps how much unterminated head is buffered; kChunkSize caps each read and each chunk
// of a chunked body.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::uint64_t kChunkSize = 64 * 1024;

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // An unlisted status still gets a reason phrase, so the status line keeps its form.
        return "Status";
    }
}

// A served file, closed when the object goes.
class OpenFile {
public:
    // O_CLOEXEC keeps the descriptor from leaking into child processes; when open fails fd_ is -1,
    // which Answer checks.
    explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0 && ::close(fd_) != 0) {
            std::perror("publisher: close");
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return fd_; }

private:
    const int fd_;
};

} // namespace

Connection::Connection(Socket socket, const ServerContext& context)
    : socket_(std::move(socket)), context_(context) {}

void Connection::Serve() {
    for (;;) {
        std::string head;
        if (!ReadHead(head)) {
            return;
        }
        const std::optional<HttpRequest> request = HttpRequest::Parse(head);
        if (!request) {
            // An unparseable head gets a 400 and the connection closes, since where the next
            // request starts is unknown.
            SendSimple(400, {}, true);
            return;
        }
        if (!Answer(*request)) {
            return;
        }
    }
}

bool Connection::ReadHead(std::string& head) {
    for (;;) {
        // The head is cut off after its blank line; anything received after it stays buffered for
        // the next request on this connection.
        if (const auto end = received_.find("\r\n\r\n"); end != std::string::npos) {
            head = received_.substr(0, end + 4);
            received_.erase(0, end + 4);
            return true;
        }
        // The size check comes before each read, so a head whose terminator has already arrived is
        // always accepted.
        if (received_.size() > kMaxHead) {
            SendSimple(431, {}, true);
            return false;
        }
        char buffer[4096];
        const ssize_t got = socket_.Receive(buffer, sizeof buffer);
        if (got <= 0) {
            return false; // the client is gone
        }
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

bool Connection::Answer(const HttpRequest& request) {
    const std::string path = request.Path();
    const FaultRule rule = context_.faults.For(path);
    const std::string* rangeHeader = request.Header("Range");
    // Requests are logged before any fault applies, so delayed or corrupted answers are logged
    // too.
    context_.log.Write(request.line, rangeHeader);
    bool close = request.WantsClose();

    // The delay comes before any response byte; a client that leaves during it ends the
    // connection.
    if (rule.delayHeadersMs && !socket_.WaitWhileConnected(*rule.delayHeadersMs)) {
        return false;
    }
    if (rule.garbage) {
        // sizeof minus one leaves out the terminating NUL.
        static constexpr char kGarbage[] = "this is no HTTP response\r\n\r\n";
        socket_.SendAll(kGarbage, sizeof kGarbage - 1);
        return false;
    }
    if (rule.redirect) {
        // Redirect and forced-status rules are checked before the method, so they answer any
        // method, not only GET and HEAD.
        return SendSimple(302, {{"Location", *rule.redirect}}, close);
    }
    if (rule.status) {
        return SendSimple(*rule.status, {}, close);
    }
    if (request.method != "GET" && request.method != "HEAD") {
        return SendSimple(405, {{"Allow", "GET, HEAD"}}, close);
    }
    const std::optional<std::string> file = Resolve(path);
    if (!file) {
        return SendSimple(404, {}, close);
    }
    const OpenFile served(*file);
    struct stat info {};
    if (served.Fd() < 0 || ::fstat(served.Fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return SendSimple(404, {}, close);
    }
    // A compressed body stands in for the file, and ranges count in its bytes.
    std::optional<std::string> packed;
    // The whole file is compressed in memory; a failure there answers 500.
    if (rule.gzip && !(packed = GzipOfFile(served.Fd()))) {
        return SendSimple(500, {}, close);
    }
    const auto size = packed ? packed->size() : static_cast<std::uint64_t>(info.st_size);
    // With ignoreRange the header counts as absent, so a ranged request still gets 200 and the
    // whole body.
    const ByteRange range = ByteRange::For(rule.ignoreRange ? nullptr : rangeHeader, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        return SendSimple(416, {{"Content-Range", "bytes */" + std::to_string(size)}}, close);
    }
    const bool partial = range.kind == ByteRange::Kind::Partial;
    const std::uint64_t offset = partial ? range.first : 0;
    // An inclusive range 100..199 gives count 100.
    const std::uint64_t count = partial ? range.last - range.first + 1 : size;

    Fields fields{{"Content-Type", ContentTypeFor(*file)}, {"Accept-Ranges", "bytes"}};
    if (partial) {
        fields.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.last) + "/" +
                                                 std::to_string(size));
    }
    if (packed) {
        fields.emplace_back("Content-Encoding", "gzip");
    }
    if (rule.chunked) {
        fields.emplace_back("Transfer-Encoding", "chunked");
    } else {
        // An overriding Content-Length announces a length other than the body's; the line below
        // then forces the connection closed, so the body cannot be read as part of a next
        // response.
        fields.emplace_back("Content-Length", std::to_string(rule.contentLength.value_or(count)));
    }
    close = close || rule.contentLength.has_value();
    // The header named by the fold rule is written with its value on an indented continuation
    // line.
    if (!SendHead(partial ? 206 : 200, fields, close, rule.fold.value_or(std::string()))) {
        return false;
    }
    // HEAD stops after the headers, with the same Content-Length a GET would have.
    if (request.method == "HEAD") {
        return !close;
    }
    if (packed) {
        // A gzip body goes out from memory in one send, so the chunked and pacing rules of
        // SendBody do not apply to it.
        return socket_.SendAll(packed->data() + offset, count) && !close;
    }
    return SendBody(served.Fd(), offset, count, rule) && !close;
}

bool Connection::SendHead(int status, const Fields& fields, bool close, std::string_view folded) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    for (const auto& [name, value] : fields) {
        // A folded header becomes "Name:", a line break, then the value on a line starting with a
        // space.
        head += name + (name == folded ? ":\r\n " : ": ") + value + "\r\n";
    }
    if (close) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    return socket_.SendAll(head.data(), head.size());
}

bool Connection::SendSimple(int status, const Fields& fields, bool close) {
    const std::string body = std::to_string(status) + " " + Reason(status) + "\n";
    Fields all = fields;
    all.emplace_back("Content-Type", "text/plain");
    all.emplace_back("Content-Length", std::to_string(body.size()));
    // Returns false whenever close is set, which makes Serve stop reading.
    return SendHead(status, all, close) && socket_.SendAll(body.data(), body.size()) && !close;
}

bool Connection::SendBody(int fileFd, std::uint64_t offset, std::uint64_t count,
                          const FaultRule& rule) {
    // Each pass sets `stop`, the next count of sent bytes to reach, to the smallest of the total
    // and every active limit; it sends up to it and then acts on whichever limit was met. Counts
    // are relative to `offset`.
    std::uint64_t sent = 0;
    bool stalled = false;
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        std::uint64_t stop = count;
        // rate is in bytes per second, e.g. 50000 sends 5000 bytes per step, and never less than
        // 1.
        if (rule.rate) {
            // A tenth of a second's worth at a time.
            stop = std::min(stop, sent + std::max<std::uint64_t>(1, *rule.rate / 10));
        }
        if (rule.stallAfter && !stalled) {
            // The stall limit applies only until the stall has happened once.
            stop = std::min(stop, *rule.stallAfter);
        }
        if (rule.resetAfter) {
            stop = std::min(stop, *rule.resetAfter);
        }
        if (rule.closeAfter) {
            stop = std::min(stop, *rule.closeAfter);
        }
        if (stop > sent && !SendPiece(fileFd, offset + sent, stop - sent, rule.chunked)) {
            return false;
        }
        // max keeps `sent` from moving back when a limit lies below what was already sent.
        sent = std::max(sent, stop);
        // A reset or close limit larger than the body never matches, and the body then ends
        // normally.
        if (rule.resetAfter && sent == *rule.resetAfter) {
            socket_.ResetOnClose();
            return false;
        }
        if (rule.closeAfter && sent == *rule.closeAfter) {
            // Only the write side is shut, so the client sees the body end early and the
            // connection is not used again.
            socket_.ShutdownWrite();
            return false;
        }
        if (rule.stallAfter && !stalled && sent == *rule.stallAfter) {
            stalled = true;
            // After waiting stallMs the loop goes round again; `stalled` now lifts that limit and
            // the rest is sent.
            if (!socket_.WaitWhileConnected(rule.stallMs)) {
                return false;
            }
            continue;
        }
        if (sent >= count) {
            break;
        }
        if (rule.rate) {
            // Sleeping until a time measured from the start keeps the average on the rate: at
            // 50000 bytes/s, 25000 bytes sent means waking 500 ms after the start.
            std::this_thread::sleep_until(began +
                                          std::chrono::milliseconds(sent * 1000 / *rule.rate));
        }
    }
    if (rule.chunked) {
        static constexpr char kLastChunk[] = "0\r\n\r\n";
        // The zero-length chunk ends a chunked body.
        return socket_.SendAll(kLastChunk, sizeof kLastChunk - 1);
    }
    return true;
}

bool Connection::SendPiece(int fileFd, std::uint64_t offset, std::uint64_t count, bool chunked) {
    if (!chunked) {
        // Without chunking the piece goes out through SendFile at its file offset.
        return socket_.SendFile(fileFd, offset, count);
    }
    std::vector<char> buffer;
    while (count > 0) {
        const std::uint64_t size = std::min(count, kChunkSize);
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got =
            ::pread(fileFd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        // A read of zero bytes means the file ended before `count` bytes were read.
        if (got <= 0) {
            std::perror("publisher: reading a served file");
            return false;
        }
        char prefix[32];
        // The chunk size is written in hexadecimal and uses the bytes actually read, so a short
        // read makes a smaller chunk.
        const int prefixSize =
            std::snprintf(prefix, sizeof prefix, "%zx\r\n", static_cast<std::size_t>(got));
        if (!socket_.SendAll(prefix, static_cast<std::size_t>(prefixSize)) ||
            !socket_.SendAll(buffer.data(), static_cast<std::size_t>(got)) ||
            !socket_.SendAll("\r\n", 2)) {
            return false;
        }
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::uint64_t>(got);
    }
    return true;
}

std::optional<std::string> Connection::Resolve(const std::string& path) const {
    // Only absolute request paths without NUL bytes are resolved.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::filesystem::path relative;
    std::size_t start = 1;
    // Splits on '/', and `<=` includes the segment after the last slash: "/a//./b" becomes a/b,
    // and any ".." rejects the whole path.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            return std::nullopt;
        }
        if (!segment.empty() && segment != ".") {
            relative /= segment;
        }
        start = end + 1;
    }
    std::error_code error;
    // weakly_canonical follows symbolic links in the part of the path that exists, which the check
    // below relies on.
    const std::filesystem::path full =
        std::filesystem::weakly_canonical(context_.root / relative, error);
    if (error) {
        return std::nullopt;
    }
    // Symbolic links may not lead out of the served folder.
    const auto [rootEnd, fullPos] =
        std::mismatch(context_.root.begin(), context_.root.end(), full.begin(), full.end());
    if (rootEnd != context_.root.end()) {
        return std::nullopt;
    }
    return full.string();
}

} // namespace publisher
