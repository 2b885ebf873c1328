// A stand-in for the publisher's report web service on 127.0.0.1.
//
//   rapsend_report_service --record DIR [--port N]
//                          [--reply ok|fault|notfound|close|silent|hangup | --answer FILE]
//
// Prints "listening on port N" once it accepts connections. Every request
// (HTTP header and body, byte for byte) is stored as DIR/request-<n>.http,
// counting from 1, before the service reacts to it:
//   ok        a SaveRptLog answer with the result 0 (the default)
//   fault     HTTP 500 with a SOAP 1.1 server fault
//   notfound  HTTP 404 with an HTML page
//   close     closes the connection without an answer
//   silent    never answers; the connection stays open until the caller leaves
//   hangup    closes the connection at once, before reading (recorded as empty)
//   --answer  sends the bytes of FILE as they are
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

const char kOkBody[] =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<SaveRptLogResponse xmlns=\"http://tempuri.org/\"><SaveRptLogResult>0</SaveRptLogResult>"
    "</SaveRptLogResponse></s:Body></s:Envelope>";

const char kFaultBody[] =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
    "<faultcode>s:Server</faultcode><faultstring xml:lang=\"en-US\">report store unavailable"
    "</faultstring></s:Fault></s:Body></s:Envelope>";

const char kNotFoundBody[] = "<html><body><h1>404 Not Found</h1></body></html>";

std::string HttpAnswer(const char* status, const char* contentType, const std::string& body) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

struct Options {
    std::filesystem::path recordDir;
    int port = 0;
    std::string reply = "ok";
    std::string answer; // bytes to send for "ok", "fault", "notfound" and --answer
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "rapsend_report_service: %s\n", message.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    std::optional<std::string> answerFile;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Fail("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--record")
            options.recordDir = value;
        else if (option == "--port")
            options.port = std::atoi(value.c_str());
        else if (option == "--reply")
            options.reply = value;
        else if (option == "--answer")
            answerFile = value;
        else
            Fail("unknown option " + option);
    }
    if (options.recordDir.empty())
        Fail("--record DIR is required");
    if (answerFile) {
        std::ifstream in(*answerFile, std::ios::binary);
        if (!in)
            Fail("cannot read " + *answerFile);
        options.answer.assign(std::istreambuf_iterator<char>(in), {});
        options.reply = "answer";
    } else if (options.reply == "ok") {
        options.answer = HttpAnswer("200 OK", "text/xml; charset=utf-8", kOkBody);
    } else if (options.reply == "fault") {
        options.answer =
            HttpAnswer("500 Internal Server Error", "text/xml; charset=utf-8", kFaultBody);
    } else if (options.reply == "notfound") {
        options.answer = HttpAnswer("404 Not Found", "text/html", kNotFoundBody);
    } else if (options.reply != "close" && options.reply != "silent" && options.reply != "hangup") {
        Fail("unknown reply " + options.reply);
    }
    return options;
}

std::optional<std::size_t> ContentLength(const std::string& header) {
    std::string lower(header);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtoul(header.c_str() + at + 17, nullptr, 10);
}

// Reads one request: the header up to its empty line, then Content-Length
// bytes of body (or whatever arrives before the caller stops sending).
std::string ReadRequest(int fd) {
    std::string request;
    std::optional<std::size_t> total;
    char buffer[65536];
    for (;;) {
        if (!total) {
            const std::size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos)
                total = end + 4 + ContentLength(request.substr(0, end)).value_or(0);
        }
        if (total && request.size() >= *total)
            return request;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return request;
        request.append(buffer, static_cast<std::size_t>(got));
    }
}

void Record(const std::filesystem::path& dir, int number, const std::string& request) {
    const std::filesystem::path name = dir / ("request-" + std::to_string(number) + ".http");
    const std::filesystem::path partial = name.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out.write(request.data(), static_cast<std::streamsize>(request.size()));
        if (!out)
            Fail("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, name);
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            std::fprintf(stderr, "rapsend_report_service: send failed: %s\n", std::strerror(errno));
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void WaitForCallerToLeave(int fd) {
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test that started us

    platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (!listener.valid())
        Fail(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(options.port));
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 16) != 0)
        Fail(std::string("bind/listen: ") + std::strerror(errno));
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("listening on port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    for (int number = 0;;) {
        platform::UniqueFd connection(::accept(listener.get(), nullptr, nullptr));
        if (!connection.valid()) {
            std::fprintf(stderr, "rapsend_report_service: accept: %s\n", std::strerror(errno));
            continue;
        }
        if (options.reply == "hangup") {
            Record(options.recordDir, ++number, {});
            continue;
        }
        Record(options.recordDir, ++number, ReadRequest(connection.get()));
        if (options.reply == "silent")
            WaitForCallerToLeave(connection.get());
        else if (options.reply != "close")
            SendAll(connection.get(), options.answer);
    }
}
