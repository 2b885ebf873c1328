#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace publisher {

// What goes wrong, on purpose, when a path is requested. Written as the path
// followed by blank-separated settings, for example
//   /data.bin stall-after=65536 stall-ms=1500
// Settings:
//   status=N            answer status N with a short text body
//   chunked             send the body chunked, without Content-Length
//   delay-headers=MS    wait before the response headers (forever: until the client goes)
//   stall-after=N       after N body bytes stop sending ...
//   stall-ms=MS         ... for MS milliseconds (default forever), then go on
//   reset-after=N       after N body bytes reset the connection (RST)
//   close-after=N       after N body bytes close the connection in order
//   content-length=N    announce N as Content-Length whatever is sent, then close
//   ignore-range        answer 200 with the whole file even to a Range request
//   redirect=URL        answer 302 with Location URL
//   garbage             answer bytes that are no HTTP at all, then close
//   rate=N              send the body at about N bytes per second
//   gzip                send the file gzip-compressed with "Content-Encoding: gzip",
//                       whether or not the client asked for it; a Range counts in
//                       the compressed bytes. The body goes out whole: it does not
//                       combine with chunked, stall-after, reset-after,
//                       close-after or rate
//   fold=NAME           send the header NAME of the answer folded: "NAME:" alone,
//                       then its value on a continuation line that starts with
//                       a blank (the value of a header the answer does not
//                       have is not sent)
//   times=N             only the first N requests of the path get the fault
// Byte counts start at the first byte of the body of that response.
struct FaultRule {
    std::optional<int> status;
    bool chunked = false;
    std::optional<int> delayHeadersMs; // negative: forever
    std::optional<std::uint64_t> stallAfter;
    int stallMs = -1;
    std::optional<std::uint64_t> resetAfter;
    std::optional<std::uint64_t> closeAfter;
    std::optional<std::uint64_t> contentLength;
    bool ignoreRange = false;
    std::optional<std::string> redirect;
    bool garbage = false;
    std::optional<std::uint64_t> times;
    std::optional<std::uint64_t> rate; // bytes per second
    bool gzip = false;
    std::optional<std::string> fold; // a header name

    // Parses one rule line into its path and rule; false with a message in `error`.
    static bool Parse(const std::string& line, std::string& path, FaultRule& rule,
                      std::string& error);
};

} // namespace publisher
