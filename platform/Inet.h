#pragma once

// HTTP client calls in the shape of WinINet's, written on libcurl. Calls are
// synchronous on the calling thread; the last error is kept per thread.
//   InternetOpenUrlA returns once the final response headers are in, whatever
//   the status; InternetReadFile fills the caller's buffer (fewer bytes only at
//   the end of the body or when the receive time-out ends a wait after some
//   bytes came) and returns true with 0 bytes at the end. A read that times
//   out (12002) leaves the transfer going: the caller may read again.

#include "platform/InetDefs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace platform {

HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType, const char* proxy,
                        const char* proxyBypass, std::uint32_t flags);
// headersLength may be 0xFFFFFFFF for a zero-terminated header text.
HINTERNET InternetOpenUrlA(HINTERNET internet, const char* url, const char* headers,
                           std::uint32_t headersLength, std::uint32_t flags,
                           std::uintptr_t context);
bool HttpQueryInfoA(HINTERNET request, std::uint32_t infoLevel, void* buffer,
                    std::uint32_t* bufferLength, std::uint32_t* index);
bool InternetReadFile(HINTERNET request, void* buffer, std::uint32_t bytesToRead,
                      std::uint32_t* bytesRead);
bool InternetCloseHandle(HINTERNET handle);

// Time-outs in milliseconds (INTERNET_OPTION_CONNECT_TIMEOUT, _RECEIVE_TIMEOUT;
// _SEND_TIMEOUT is accepted and has no effect), and the window of the stall
// floor (INET_OPTION_STALL_WINDOW): a request that receives less than the
// floor's bytes of body in that much time spent waiting in InternetOpenUrlA
// and InternetReadFile has stalled, and it and every later read of it fail
// with 12002 at once. A null handle sets the defaults that later
// InternetOpenA calls take; 0 means no limit.
bool InternetSetOptionA(HINTERNET handle, std::uint32_t option, const void* buffer,
                        std::uint32_t bufferLength);
bool InternetQueryOptionA(HINTERNET handle, std::uint32_t option, void* buffer,
                          std::uint32_t* bufferLength);

// The last error of the calling thread, as GetLastError() after a WinINet call.
std::uint32_t InetGetLastError();
void InetSetLastError(std::uint32_t error);

// Gives the internet handle a flag that requests opened from it watch while
// they wait on the network: once it is set, a waiting InternetOpenUrlA or
// InternetReadFile gives up with 12017 (bytes already received are handed out
// first). The flag must outlive the handle's requests; null removes it.
bool InetSetCancelFlag(HINTERNET internet, const std::atomic<bool>* cancel);

// Loads and starts libcurl now, on the calling thread, if it is not yet; false
// when it cannot be had (the reason is logged). Starting reads the environment,
// so a program calls this on the thread that changes its environment (the
// window's thread) before it starts threads that download: the first
// InternetOpenA would otherwise start libcurl on the downloading thread.
bool InetStartUp();

struct InetHandleCloser {
    void operator()(HINTERNET handle) const;
};
// Closes the handle when it goes out of scope.
using InetHandlePtr = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InetHandleCloser>;

} // namespace platform
