/*
 * Builds the raw bytes of HTTP responses for framing tests. ChunkedBody applies the chunked
 * coding, ContradictoryFramings makes status 200 responses whose length and coding headers
 * disagree, and the other two functions extend that list for a bounded download and for a request
 * without a range.
 */
#include "tests/transfer/FramingResponses.h"

#include <algorithm>
#include <cstdio>

namespace testing_support {

namespace {

constexpr char kStatus[] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
constexpr char kPartStatus[] =
    "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n";

// One header line, CRLF included.
std::string Length(std::size_t length) {
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

} // namespace

// For a 2500-byte body in chunks of 1000: chunk lines "3e8", "3e8" and "1f4", then the last chunk
// "0"; an empty body gives only "0\r\n\r\n".
std::string ChunkedBody(const std::string& body, std::size_t chunkSize) {
    std::string framed;
    for (std::size_t at = 0; at < body.size(); at += chunkSize) {
        const std::size_t size = std::min(chunkSize, body.size() - at);
        char line[32];
        // Chunk sizes are hexadecimal in the chunked coding; 32 characters hold any size_t in hex.
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        framed += line;
        framed.append(body, at, size);
        framed += "\r\n";
    }
    return framed + "0\r\n\r\n";
}

std::vector<RawResponse> ContradictoryFramings(const std::string& body) {
    const std::string chunked = ChunkedBody(body, 1000);
    const std::string size = std::to_string(body.size());
    // Where the next operand is a literal, kStatus is wrapped in std::string, since two character
    // pointers cannot be added; beside a std::string from Length the array converts by itself.
    return {
        {"chunked with a length of 10",
         kStatus + Length(10) + "Transfer-Encoding: chunked\r\n\r\n" + chunked},
        {"lengths 10 then " + size, kStatus + Length(10) + Length(body.size()) + "\r\n" + body},
        {"lengths " + size + " then 10",
         kStatus + Length(body.size()) + Length(10) + "\r\n" + body},
        {"folded chunked with a length of 10",
         kStatus + Length(10) + "Transfer-Encoding:\r\n chunked\r\n\r\n" + chunked},
        {"a blank before the colon of a length of 10",
         std::string(kStatus) + "Content-Length : 10\r\n\r\n" + body},
        {"a tab before the colon of a length of 10",
         std::string(kStatus) + "Content-Length\t: 10\r\n\r\n" + body},
        {"a length of 0x0A", std::string(kStatus) + "Content-Length: 0x0A\r\n\r\n" + body},
    };
}

std::vector<RawResponse> ResponsesPastABound(const std::string& body) {
    std::vector<RawResponse> responses = ContradictoryFramings(body);
    responses.push_back(
        {"chunked without a length",
         std::string(kStatus) + "Transfer-Encoding: chunked\r\n\r\n" + ChunkedBody(body, 65536)});
    responses.push_back({"its own length", kStatus + Length(body.size()) + "\r\n" + body});
    return responses;
}

std::vector<RawResponse> ResponsesRefusedWhole(const std::string& body) {
    std::vector<RawResponse> responses = ContradictoryFramings(body);
    // For a 1000-byte body: "bytes 50-1049/1150", a part that neither starts the file nor ends it,
    // 100 bytes being left after it.
    const std::string range = "bytes 50-" + std::to_string(49 + body.size()) + "/" +
                              std::to_string(50 + body.size() + 100);
    responses.push_back(
        {"a part (" + range + ") of a GET without a range",
         kPartStatus + Length(body.size()) + "Content-Range: " + range + "\r\n\r\n" + body});
    responses.push_back({"a part without a Content-Range of a GET without a range",
                         kPartStatus + Length(body.size()) + "\r\n" + body});
    return responses;
}

} // namespace testing_support
