#pragma once

#include "platform/InetDefs.h"

#include <cstdint>
#include <string>

// Why a 206 (Partial Content) answer to a GET for the bytes from `offset` to
// the end of the file (no range asked for when `offset` is 0), whose body
// holds `contentLength` bytes, is not that range, by its Content-Range
// ("bytes <first>-<last>/<size>"): it must start at `offset`, end at the last
// byte of the file and hold as many bytes as the body. Empty when it is.
std::string PartialContentMismatch(platform::HINTERNET request, std::uint64_t offset,
                                   std::uint64_t contentLength);
