#pragma once

#include "platform/EnvironmentProxies.h"

#include <curl/curl.h>

#include <optional>

namespace platform {

// libcurl, opened the first time the HTTP layer needs it rather than linked.
// Linked, it and its dependency tree (TLS, Kerberos, LDAP, SSH, HTTP/2, many
// bound at load) are mapped and relocated before main() runs, which costs the
// programs about a quarter of their start time, and none of them does HTTP
// before its window shows. Once loaded, the library stays for the life of the
// process: handles made from it may live until the end.
//
// Loading runs the constructors of libcurl's dependencies and curl_global_init,
// which read the environment; glibc's getenv is not safe while another thread
// changes it, as the web engine does on the window's thread when it starts.
// So the first call belongs on the thread that starts the download threads,
// before it starts them (HTTPDownloader::Start and the worker do that), never
// on a download thread racing the window's thread.
class CurlLibrary {
public:
    // The library, loaded and started on the first call (thread-safe), or null
    // when it cannot be loaded, lacks a function or does not start; the reason
    // is logged once.
    static const CurlLibrary* Get();

    // The environment's proxies, read as the library was loaded.
    EnvironmentProxies proxies;

    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_free) free = nullptr;

    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_pause) easyPause = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;

    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_strerror) multiStrerror = nullptr;

    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;

private:
    CurlLibrary() = default;
    static std::optional<CurlLibrary> Load();
};

} // namespace platform
