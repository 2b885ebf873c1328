/*
 * Opens libcurl at run time with dlopen, resolves each function the HTTP layer calls into the
 * fields of a CurlLibrary, starts libcurl's global state and reads the environment's proxy
 * variables once. Get keeps the result of Load in a function-local static, so the load runs a
 * single time and every later call returns the same pointer, or the same null after a failure.
 */
#include "platform/CurlLibrary.h"

#include "platform/InetLog.h"

#include <dlfcn.h>

#include <memory>

namespace platform {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

// Load holds the dlopen handle through this closer, so each early return unmaps the library again;
// only the successful path releases it.
struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// Looks `name` up in `library`; logs dlerror's reason when it is missing.
template <class Function> bool Resolve(void* library, const char* name, Function& function) {
    ::dlerror();
    // The dlerror call just before clears any older message, so the reason read after a null
    // result belongs to this lookup; a symbol whose value is itself null also ends here, with
    // dlerror then null.
    void* const symbol = ::dlsym(library, name);
    if (!symbol) {
        const char* const reason = ::dlerror();
        qCWarning(lcInet, "%s lacks %s: %s", kLibraryName, name, reason ? reason : "null symbol");
        return false;
    }
    function = reinterpret_cast<Function>(symbol);
    return true;
}

} // namespace

const CurlLibrary* CurlLibrary::Get() {
    // Initialising a local static is thread-safe, so concurrent first callers wait for one Load
    // and a failed load is not retried.
    static const std::optional<CurlLibrary> library = Load();
    return library ? &*library : nullptr;
}

std::optional<CurlLibrary> CurlLibrary::Load() {
    // RTLD_NOW binds every symbol at once, so a broken dependency fails here rather than inside a
    // later call; RTLD_LOCAL keeps libcurl's symbols out of the global lookup scope.
    LibraryHandle handle(::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        const char* const reason = ::dlerror();
        qCWarning(lcInet, "libcurl could not be loaded: %s", reason ? reason : kLibraryName);
        return std::nullopt;
    }
    void* const h = handle.get();
    CurlLibrary curl;
    // The && chain stops at the first missing function, and Resolve has already logged its name,
    // so no second message follows.
    const bool complete =
        Resolve(h, "curl_global_init", curl.globalInit) && Resolve(h, "curl_free", curl.free) &&
        Resolve(h, "curl_easy_init", curl.easyInit) &&
        Resolve(h, "curl_easy_cleanup", curl.easyCleanup) &&
        Resolve(h, "curl_easy_setopt", curl.easySetopt) &&
        Resolve(h, "curl_easy_getinfo", curl.easyGetinfo) &&
        Resolve(h, "curl_easy_pause", curl.easyPause) &&
        Resolve(h, "curl_easy_strerror", curl.easyStrerror) &&
        Resolve(h, "curl_multi_init", curl.multiInit) &&
        Resolve(h, "curl_multi_cleanup", curl.multiCleanup) &&
        Resolve(h, "curl_multi_add_handle", curl.multiAddHandle) &&
        Resolve(h, "curl_multi_remove_handle", curl.multiRemoveHandle) &&
        Resolve(h, "curl_multi_perform", curl.multiPerform) &&
        Resolve(h, "curl_multi_poll", curl.multiPoll) &&
        Resolve(h, "curl_multi_info_read", curl.multiInfoRead) &&
        Resolve(h, "curl_multi_strerror", curl.multiStrerror) &&
        Resolve(h, "curl_slist_append", curl.slistAppend) &&
        Resolve(h, "curl_slist_free_all", curl.slistFreeAll) && Resolve(h, "curl_url", curl.url) &&
        Resolve(h, "curl_url_cleanup", curl.urlCleanup) &&
        Resolve(h, "curl_url_get", curl.urlGet) && Resolve(h, "curl_url_set", curl.urlSet);
    if (!complete) {
        return std::nullopt;
    }
    // Runs once per process, before any easy or multi handle exists; on failure the closer unloads
    // the library.
    if (const CURLcode rc = curl.globalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        qCWarning(lcInet, "libcurl could not start: %s", curl.easyStrerror(rc));
        return std::nullopt;
    }
    curl.proxies = EnvironmentProxies::Read();
    // Never closed: easy handles, multi handles and libcurl's global state
    // belong to it until the process ends.
    static_cast<void>(handle.release());
    return curl;
}

} // namespace platform
