#include "platform/Inet.h"

#include "platform/CurlLibrary.h"
#include "platform/InetHandleTable.h"
#include "platform/InetRequest.h"
#include "platform/InetSession.h"

#include "platform/InetLog.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace platform {
namespace {

// WinINet's own defaults.
std::atomic<std::uint32_t> defaultConnectTimeoutMs{60000};
// A read that sees no byte for the receive time-out ends with 12002 and
// leaves the transfer going; HTTPDownloader then reads again, ten times at
// most. Any byte, or an interim response (100 Continue), starts that wait
// anew, so it alone never ends a transfer that trickles. The stall floor
// does: a request that receives less than 16 KiB of body in 45 s spent
// waiting on it (about 360 bytes a second; before its final headers it
// receives none) has stalled and fails with 12002, and so does every later
// read of it, at once, so that the ten retries add no time. A stalled
// download thus ends at most 45 s after its last 16 KiB, and the worker's
// three attempts of it within two and a half minutes. A real slow line stays
// well above the floor (a mobile line of 2 KB/s brings 90 KB in 45 s), and on
// such a line a silence shorter than 45 s is still waited out through a
// retry of the read.
std::atomic<std::uint32_t> defaultReceiveTimeoutMs{30000};
std::atomic<std::uint32_t> defaultStallWindowMs{45000};
constexpr std::uint64_t kStallFloorBytes = 16 * 1024;

thread_local std::uint32_t lastError = ERROR_SUCCESS;

bool Fail(std::uint32_t error) {
    lastError = error;
    return false;
}

bool Succeed() {
    lastError = ERROR_SUCCESS;
    return true;
}

// The options held in milliseconds, each with its default and its field in
// a session's settings.
bool IsTimeOption(std::uint32_t option) {
    return option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_RECEIVE_TIMEOUT ||
           option == INET_OPTION_STALL_WINDOW;
}

std::atomic<std::uint32_t>& DefaultOf(std::uint32_t option) {
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        return defaultConnectTimeoutMs;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        return defaultReceiveTimeoutMs;
    default:
        return defaultStallWindowMs;
    }
}

std::uint32_t& SettingOf(InetSessionSettings& settings, std::uint32_t option) {
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        return settings.connectTimeoutMs;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        return settings.receiveTimeoutMs;
    default:
        return settings.stallWindowMs;
    }
}

template <class T> T* Lookup(HINTERNET handle, InetHandle::Kind kind) {
    InetHandle* found = InetHandleTable::Instance().Find(handle);
    if (!found) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (found->GetKind() != kind) {
        Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return static_cast<T*>(found);
}

} // namespace

bool InetStartUp() {
    return CurlLibrary::Get() != nullptr;
}

HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType, const char* proxy,
                        const char* proxyBypass, std::uint32_t flags) {
    if (flags != 0 ||
        (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
         accessType != INTERNET_OPEN_TYPE_PROXY) ||
        (accessType == INTERNET_OPEN_TYPE_PROXY && (!proxy || !*proxy))) {
        Fail(ERROR_INVALID_PARAMETER); // no asynchronous or offline mode here
        return nullptr;
    }
    if (!CurlLibrary::Get()) { // loads libcurl on the first session
        Fail(ERROR_INTERNET_INTERNAL_ERROR);
        return nullptr;
    }
    InetSessionSettings settings;
    settings.agent = agent ? agent : "";
    settings.accessType = accessType;
    settings.proxy = proxy && accessType == INTERNET_OPEN_TYPE_PROXY ? proxy : "";
    settings.proxyBypass = proxyBypass ? proxyBypass : "";
    settings.connectTimeoutMs = defaultConnectTimeoutMs.load();
    settings.receiveTimeoutMs = defaultReceiveTimeoutMs.load();
    settings.stallWindowMs = defaultStallWindowMs.load();
    settings.stallFloorBytes = kStallFloorBytes;
    try {
        const HINTERNET handle =
            InetHandleTable::Instance().Add(std::make_unique<InetSession>(std::move(settings)));
        Succeed();
        return handle;
    } catch (const std::bad_alloc&) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HINTERNET InternetOpenUrlA(HINTERNET internet, const char* url, const char* headers,
                           std::uint32_t headersLength, std::uint32_t flags,
                           std::uintptr_t /*context*/) {
    const auto* session = Lookup<InetSession>(internet, InetHandle::Kind::Session);
    if (!session) {
        return nullptr;
    }
    if (!url) {
        Fail(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    std::string_view extra;
    if (headers) {
        extra = headersLength == 0xFFFFFFFFu ? std::string_view(headers)
                                             : std::string_view(headers, headersLength);
    }
    try {
        auto request = std::make_unique<InetRequest>(session->Settings(), flags);
        if (const std::uint32_t rc = request->Open(url, extra); rc != ERROR_SUCCESS) {
            Fail(rc);
            return nullptr;
        }
        const HINTERNET handle = InetHandleTable::Instance().Add(std::move(request));
        Succeed();
        return handle;
    } catch (const std::bad_alloc&) {
        Fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

bool HttpQueryInfoA(HINTERNET request, std::uint32_t infoLevel, void* buffer,
                    std::uint32_t* bufferLength, std::uint32_t* index) {
    const auto* found = Lookup<InetRequest>(request, InetHandle::Kind::Request);
    if (!found) {
        return false;
    }
    const std::uint32_t rc = found->Headers().Query(infoLevel, buffer, bufferLength, index);
    return rc == ERROR_SUCCESS ? Succeed() : Fail(rc);
}

bool InternetReadFile(HINTERNET request, void* buffer, std::uint32_t bytesToRead,
                      std::uint32_t* bytesRead) {
    if (!bytesRead || (!buffer && bytesToRead != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *bytesRead = 0;
    auto* found = Lookup<InetRequest>(request, InetHandle::Kind::Request);
    if (!found) {
        return false;
    }
    try {
        const std::uint32_t rc = found->Read(static_cast<char*>(buffer), bytesToRead, *bytesRead);
        return rc == ERROR_SUCCESS ? Succeed() : Fail(rc);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

bool InternetCloseHandle(HINTERNET handle) {
    return InetHandleTable::Instance().Remove(handle) ? Succeed() : Fail(ERROR_INVALID_HANDLE);
}

bool InternetSetOptionA(HINTERNET handle, std::uint32_t option, const void* buffer,
                        std::uint32_t bufferLength) {
    if (!IsTimeOption(option) && option != INTERNET_OPTION_SEND_TIMEOUT) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    if (!buffer || bufferLength != sizeof(std::uint32_t)) {
        return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    }
    std::uint32_t value = 0;
    std::memcpy(&value, buffer, sizeof value);
    if (option == INTERNET_OPTION_SEND_TIMEOUT) {
        return Succeed();
    }
    if (!handle) {
        DefaultOf(option).store(value);
        return Succeed();
    }
    auto* session = Lookup<InetSession>(handle, InetHandle::Kind::Session);
    if (!session) {
        return false;
    }
    SettingOf(session->Settings(), option) = value;
    return Succeed();
}

bool InternetQueryOptionA(HINTERNET handle, std::uint32_t option, void* buffer,
                          std::uint32_t* bufferLength) {
    if (!IsTimeOption(option)) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    if (!bufferLength) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!buffer || *bufferLength < sizeof(std::uint32_t)) {
        *bufferLength = sizeof(std::uint32_t);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::uint32_t value = 0;
    if (!handle) {
        value = DefaultOf(option).load();
    } else {
        auto* session = Lookup<InetSession>(handle, InetHandle::Kind::Session);
        if (!session) {
            return false;
        }
        value = SettingOf(session->Settings(), option);
    }
    std::memcpy(buffer, &value, sizeof value);
    *bufferLength = sizeof value;
    return Succeed();
}

std::uint32_t InetGetLastError() {
    return lastError;
}

void InetSetLastError(std::uint32_t error) {
    lastError = error;
}

bool InetSetCancelFlag(HINTERNET internet, const std::atomic<bool>* cancel) {
    auto* session = Lookup<InetSession>(internet, InetHandle::Kind::Session);
    if (!session) {
        return false;
    }
    session->Settings().cancel = cancel;
    return Succeed();
}

void InetHandleCloser::operator()(HINTERNET handle) const {
    if (handle && !InternetCloseHandle(handle)) {
        qCWarning(lcInet, "closing a handle failed (error %u)", InetGetLastError());
    }
}

} // namespace platform
