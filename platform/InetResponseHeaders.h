#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The header block of a response, fed line by line as it arrives. Interim
// blocks (1xx) are dropped; the first other block is the final one. A line
// that starts with a blank or a tab continues the header before it.
class InetResponseHeaders {
public:
    // Takes one header line with its line end. True once a final block is complete.
    bool Feed(std::string_view line);
    void Clear();

    bool Complete() const { return complete_; }
    int StatusCode() const { return statusCode_; }
    // Value of the index-th header of that name (names compare without case).
    std::optional<std::string> Value(std::string_view name, std::uint32_t index = 0) const;
    // Whether a header of that name came folded over more than one line.
    bool Folded(std::string_view name) const;
    // The name of the first header with blanks or tabs between its name and
    // its colon, which HTTP forbids: libcurl does not know such a header
    // under its name, while Value finds it.
    std::optional<std::string> BlankBeforeColon() const;

    // HttpQueryInfoA on this block: copies the answer for `infoLevel` into the
    // caller's buffer. Returns ERROR_SUCCESS or the WinINet error code.
    std::uint32_t Query(std::uint32_t infoLevel, void* buffer, std::uint32_t* bufferLength,
                        std::uint32_t* index) const;

private:
    std::optional<std::string> Text(std::uint32_t level, const char* customName,
                                    std::uint32_t index) const;

    std::vector<std::string> lines_; // without line ends; the status line first
    std::vector<std::string> foldedNames_;
    std::vector<std::string> blankedNames_;
    int statusCode_ = 0;
    bool complete_ = false;
};

} // namespace platform
