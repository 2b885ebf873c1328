#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// A response to a GET, as the bytes a server sends.
struct RawResponse {
    std::string name;
    std::string bytes;
};

// `body` in chunks of the chunked transfer coding, with the last chunk and no trailer.
std::string ChunkedBody(const std::string& body, std::size_t chunkSize);

// Status 200 responses whose framing contradicts itself, each carrying
// `body`: a transfer coding beside a length, two differing lengths in either
// order, a folded "Transfer-Encoding" beside a length, and lengths that
// libcurl reads otherwise than a header table that passes over their faults:
// a blank or a tab before the colon of "Content-Length" (libcurl does not
// know the header and reads to the close) and a length that is not a
// decimal number ("0x0A", read as 0). A client that trusts one reading and
// frames by another stores what it should not.
std::vector<RawResponse> ContradictoryFramings(const std::string& body);

// What a download bounded below the size of `body` must refuse: the
// contradictory framings, `body` chunked without a length, and `body` under
// its own length.
std::vector<RawResponse> ResponsesPastABound(const std::string& body);

// What a download that asked for no range must refuse before it stores any
// of `body`: the contradictory framings, and status 206 (a part) with a
// Content-Range of `body` as bytes 50 on of a larger file, or with none.
std::vector<RawResponse> ResponsesRefusedWhole(const std::string& body);

} // namespace testing_support
