#include "platform/ElevatedEnvironment.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {

const std::vector<std::string>& ElevatedEnvironmentNames() {
    static const std::vector<std::string> names{
        "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
        "LANG",    "LANGUAGE",   "LC_ALL",          "LC_MESSAGES"};
    return names;
}

std::vector<std::string>
ElevatedEnvironment(const std::function<const char*(const char*)>& variable) {
    std::vector<std::string> assignments;
    auto value = [&](const char* name) -> std::string {
        const char* text = variable(name);
        return text ? text : "";
    };
    for (const std::string& name : ElevatedEnvironmentNames()) {
        std::string text = value(name.c_str());
        if (name == "XAUTHORITY" && text.empty() && !value("DISPLAY").empty() &&
            !value("HOME").empty()) {
            const std::string own = value("HOME") + "/.Xauthority";
            if (::access(own.c_str(), R_OK) == 0)
                text = own;
        }
        if (!text.empty())
            assignments.push_back(name + "=" + text);
    }
    return assignments;
}

} // namespace platform
