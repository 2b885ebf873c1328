/*
 * Builds the "NAME=value" list for the elevated copy from a lookup function, which tests can
 * replace, screening each value before it is kept.
 */
#include "platform/ElevatedEnvironment.h"

#include <unistd.h>

namespace platform {

namespace {

// pkexec's own test for the values it keeps, bar the "/" that these
// variables may hold.
bool Screened(const std::string& value) {
    return value.find('%') == std::string::npos && value.find("..") == std::string::npos;
}

} // namespace

std::vector<std::string>
ElevatedEnvironment(const std::function<const char*(const char*)>& variable) {
    // A missing variable reads as empty, and pass drops empty values, so unset and empty are
    // treated alike.
    auto value = [&](const char* name) -> std::string {
        const char* text = variable(name);
        return text ? text : "";
    };
    std::vector<std::string> assignments;
    const auto pass = [&](const char* name, const std::string& text) {
        if (!text.empty() && Screened(text))
            assignments.push_back(std::string(name) + "=" + text);
    };

    const std::string display = value("DISPLAY");
    pass("DISPLAY", display);
    std::string authority = value("XAUTHORITY");
    // The fallback applies only when X is in use (DISPLAY set) and the file passes access's read
    // check.
    if (authority.empty() && !display.empty() && !value("HOME").empty()) {
        const std::string own = value("HOME") + "/.Xauthority";
        if (::access(own.c_str(), R_OK) == 0)
            authority = own;
    }
    pass("XAUTHORITY", authority);
    std::string wayland = value("WAYLAND_DISPLAY");
    const std::string runtime = value("XDG_RUNTIME_DIR");
    // For example "wayland-0" with XDG_RUNTIME_DIR "/run/user/1000" becomes
    // "/run/user/1000/wayland-0"; without an absolute runtime folder the display is dropped.
    if (!wayland.empty() && wayland.front() != '/')
        wayland = runtime.empty() || runtime.front() != '/' ? "" : runtime + "/" + wayland;
    pass("WAYLAND_DISPLAY", wayland);
    // Always added, and not screened.
    assignments.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + kNoSessionBus);
    return assignments;
}

} // namespace platform
