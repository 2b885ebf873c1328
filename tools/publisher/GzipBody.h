#pragma once

#include <optional>
#include <string>

namespace publisher {

// The whole content of an open file, compressed as one gzip member (what a
// server sends with "Content-Encoding: gzip"); empty when the file cannot be
// read or zlib fails, with the reason on standard error.
std::optional<std::string> GzipOfFile(int fileFd);

} // namespace publisher
