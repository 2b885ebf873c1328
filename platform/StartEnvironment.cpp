/*
 * Records each variable the program sets together with its value at start, so that child programs
 * can get the environment as it was. Set saves the starting value before calling setenv. ForChild
 * copies environ without the recorded names and then appends each saved starting value.
 */
#include "platform/StartEnvironment.h"

#include "platform/PlatformLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

struct Setting {
    std::string name;
    // nullopt when the variable was not set at start; ForChild then leaves it out entirely instead
    // of passing it empty.
    std::optional<std::string> before; // the value the program was started with
};

// Written before the first thread starts, only read afterwards.
std::vector<Setting>& Settings() {
    static std::vector<Setting> settings;
    return settings;
}

// The setting that `entry` ("name=value") belongs to, or null.
const Setting* SettingOf(std::string_view entry) {
    // Without an '=' the whole text is the name, which lets Set look up a bare name the same way.
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const Setting& setting : Settings()) {
        if (setting.name == name)
            return &setting;
    }
    return nullptr;
}

} // namespace

void StartEnvironment::Set(const char* name, const char* value, Mode mode) {
    const char* const old = std::getenv(name);
    if (old && mode == Mode::KeepExisting)
        return;
    // Only the first Set of a name records it, so a later Overwrite keeps the value from start,
    // not one set by an earlier call.
    if (!SettingOf(name))
        Settings().push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (::setenv(name, value, 1) != 0)
        qCWarning(lcPlatform, "cannot set %s: %s", name, std::strerror(errno));
}

std::vector<std::string> StartEnvironment::ForChild() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!SettingOf(*entry))
            environment.emplace_back(*entry);
    }
    for (const Setting& setting : Settings()) {
        if (setting.before)
            environment.push_back(setting.name + "=" + *setting.before);
    }
    return environment;
}

} // namespace platform
