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
// order, and a folded "Transfer-Encoding" beside a length. A client that
// trusts one header and frames by another stores what it should not.
std::vector<RawResponse> ContradictoryFramings(const std::string& body);

// What a download bounded below the size of `body` must refuse: the
// contradictory framings, `body` chunked without a length, and `body` under
// its own length.
std::vector<RawResponse> ResponsesPastABound(const std::string& body);

} // namespace testing_support
